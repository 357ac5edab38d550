// The program the built-program tests run.
#pragma once

#include <cstdlib>
#include <string>

// The environment's OXLEN_TEST_PROGRAM when set (the release tests name a script that runs a
// release program inside a root), else this build's program.
inline std::string ProgramUnderTest() {
  const char* program = std::getenv("OXLEN_TEST_PROGRAM");
  return program != nullptr && *program != '\0' ? program : OXLEN_PROGRAM;
}

// Every built-program test runs this one.
inline const std::string kProgram = ProgramUnderTest();
