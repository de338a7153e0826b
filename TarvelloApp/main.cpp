#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::puts("Tarvello: the application is not built yet.");
    return 0;
}
