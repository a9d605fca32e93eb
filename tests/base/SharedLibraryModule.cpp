// A library for the loader's tests to open, with two functions that give known answers.

extern "C" int JbModuleAnswer() {
  return 42;
}

extern "C" int JbModuleTwice(int value) {
  return 2 * value;
}
