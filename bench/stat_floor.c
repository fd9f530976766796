/* The floor of tovu-headless's start-up: a C program that only stats a file and exits (0 when the
 * file is there). Built by bench/perf.sh with the system's C compiler. Usage: stat_floor FILE */
#include <sys/stat.h>

int main(int argc, char** argv) {
    struct stat st;
    return argc > 1 && stat(argv[1], &st) == 0 ? 0 : 1;
}
