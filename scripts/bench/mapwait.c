/* Starts a program and prints how many milliseconds pass until it maps its
 * first top-level window on the X display.
 * Usage: mapwait [-c] [-i SECONDS] PROGRAM [ARGS...]
 * With -c the line also gets the CPU time in ms that the program used until
 * then (less sensitive to a busy machine than the wall-clock time).
 * With -i the program is left running once shown: after one second the
 * line also gets its resident set size in kB, and after SECONDS more the
 * CPU time it used meanwhile, in percent of one core:
 *   <map ms> <rss kB> <idle cpu %> */
#include <xcb/xcb.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static long rss_kb(pid_t pid)
{
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    long kb = -1;
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "VmRSS:", 6) == 0) {
            kb = strtol(line + 6, NULL, 10);
            break;
        }
    }
    fclose(f);
    return kb;
}

/* CPU time of all the process's threads in nanoseconds (the scheduler's
 * own account, finer than clock ticks), -1 on failure. */
static long long cpu_ns(pid_t pid)
{
    char path[96];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *dir = opendir(path);
    if (!dir)
        return -1;
    long long total = 0;
    struct dirent *entry;
    while ((entry = readdir(dir))) {
        if (entry->d_name[0] == '.')
            continue;
        char file[320];
        snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", (int)pid, entry->d_name);
        FILE *f = fopen(file, "r");
        if (!f)
            continue;
        long long ns = 0;
        if (fscanf(f, "%lld", &ns) == 1)
            total += ns;
        fclose(f);
    }
    closedir(dir);
    return total;
}

static void sleep_ms(double ms)
{
    struct timespec ts = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

int main(int argc, char **argv)
{
    int first = 1;
    double idle_s = 0;
    int show_cpu = 0;
    if (argc > first && strcmp(argv[first], "-c") == 0) {
        show_cpu = 1;
        ++first;
    }
    if (argc > first + 1 && strcmp(argv[first], "-i") == 0) {
        idle_s = atof(argv[first + 1]);
        first += 2;
    }
    if (argc <= first) {
        fprintf(stderr, "usage: %s [-c] [-i SECONDS] PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t *conn = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(conn)) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn);

    const double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvp(argv[first], argv + first);
        _exit(127);
    }

    int result = 1;
    xcb_generic_event_t *event;
    while ((event = xcb_wait_for_event(conn))) {
        const int type = event->response_type & ~0x80;
        free(event);
        if (type == XCB_MAP_NOTIFY) {
            printf("%.0f", now_ms() - start);
            if (show_cpu)
                printf(" %.0f", cpu_ns(child) / 1e6);
            result = 0;
            break;
        }
    }
    if (result == 0 && idle_s > 0) {
        sleep_ms(1000);
        printf(" %ld", rss_kb(child));
        const long long before = cpu_ns(child);
        const double t0 = now_ms();
        sleep_ms(idle_s * 1000);
        const long long after = cpu_ns(child);
        const double wall_ms = now_ms() - t0;
        if (before < 0 || after < 0)
            printf(" -1");
        else
            printf(" %.3f", 100.0 * (double)(after - before) / 1e6 / wall_ms);
    }
    printf("\n");
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    xcb_disconnect(conn);
    return result;
}
