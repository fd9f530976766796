/* The floor of tovu-headless's memory: a C program that only watches a file's modification time,
 * one stat() every 2 s, until it is ended. Built by bench/perf.sh with the system's C compiler,
 * against the same C library as Tovu. Usage: stat_floor FILE */
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    struct stat st;
    if (argc < 2) return 2;
    for (;;) {
        stat(argv[1], &st);
        sleep(2);
    }
}
