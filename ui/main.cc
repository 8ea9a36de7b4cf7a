// ui/main.cc
#include <cstdio>

int main() {
  std::puts("Qevra: the windows are not there yet.");
  return 0;
}
