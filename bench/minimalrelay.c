/* minimalrelay: the least a relay can do, as a yardstick for bench_relay. Receives datagrams on
 * a UDP port of all local addresses and sends each one unchanged to a multicast group through
 * the loopback interface, with one recvfrom and one sendto per packet and nothing else.
 *
 * Usage: minimalrelay LISTENPORT GROUP GROUPPORT
 * Prints "ready" once it listens; runs until it is killed. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kBufferSize = 600 + 1, kTtl = 1 };

static int OpenListener(int port) {
    int listener = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons((unsigned short)port);
    if (listener < 0 || bind(listener, (struct sockaddr*)&local, sizeof local) != 0) {
        perror("minimalrelay: listen");
        exit(1);
    }
    return listener;
}

static int OpenSender(void) {
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    struct in_addr loopback;
    unsigned char ttl = kTtl;
    unsigned char loop = 1;
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    if (sender < 0 ||
        setsockopt(sender, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback) != 0 ||
        setsockopt(sender, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
        setsockopt(sender, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
        perror("minimalrelay: sender");
        exit(1);
    }
    return sender;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "Usage: minimalrelay LISTENPORT GROUP GROUPPORT\n");
        return 2;
    }
    int listener = OpenListener(atoi(argv[1]));
    int sender = OpenSender();
    struct sockaddr_in group;
    memset(&group, 0, sizeof group);
    group.sin_family = AF_INET;
    group.sin_port = htons((unsigned short)atoi(argv[3]));
    if (inet_pton(AF_INET, argv[2], &group.sin_addr) != 1) {
        fprintf(stderr, "minimalrelay: %s is no IPv4 address\n", argv[2]);
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    unsigned char buffer[kBufferSize];
    for (;;) {
        ssize_t size = recvfrom(listener, buffer, sizeof buffer, 0, NULL, NULL);
        if (size < 0 || size == kBufferSize) {
            continue;
        }
        sendto(sender, buffer, (size_t)size, 0, (struct sockaddr*)&group, sizeof group);
    }
}
