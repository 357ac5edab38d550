// The baseline for start-up figures: the smallest dynamically linked C++ program that writes.
#include <iostream>

int main() {
  std::cout << "hello\n";
  return 0;
}
