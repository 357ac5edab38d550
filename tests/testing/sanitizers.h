// Whether this build runs under a sanitizer, for the tests that mean nothing there.
#pragma once

namespace testing_support {

// True under AddressSanitizer or ThreadSanitizer: their shadow memory cannot live under an
// address-space limit, and their slowdown turns a test sized to show how work grows with its
// input into minutes.
inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace testing_support
