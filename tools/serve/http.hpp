// The small HTTP server of telvac_now --serve: one listening socket, one request handled at a time,
// one response per connection (HTTP/1.1 with "Connection: close").  It knows nothing of the
// sky: a handler maps a parsed request to a response.  What it does itself:
//
//   - reads at most Limits::header_bytes of request head within Limits::timeout_seconds (a
//     client that sends nothing, or too much, gets its 4xx and the connection is closed), on
//     up to 64 connections at once, so that an idle one holds up no other;
//   - takes GET and HEAD only, a target of at most Limits::target_bytes that begins with "/",
//     percent-escapes decoded once, a query of at most Limits::parameters "name=value" pairs,
//     no name twice, no NUL or control character anywhere;
//   - answers every refusal with a JSON body {"error": {"status", "code", "message"}};
//   - resolves a static file's name inside one folder (realpath), refusing any name that
//     leaves it, that is not a regular file, or that holds a dot file's name.
//
// Header-only, POSIX sockets; included by telvac_now.cpp.
#ifndef TELVAC_SERVE_HTTP_HPP
#define TELVAC_SERVE_HTTP_HPP

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace telvac_http {

struct Limits {
    std::size_t header_bytes = 8192;  // request line and headers
    std::size_t target_bytes = 2048;  // the request target (path and query), as sent
    std::size_t parameters = 16;      // name=value pairs in the query
    int timeout_seconds = 5;          // to receive the whole head
    std::size_t file_bytes = 4u << 20;  // a static file
};

struct Request {
    std::string method;  // GET or HEAD
    std::string path;    // decoded, begins with "/"
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order, names unique

    const std::string *param(const std::string &name) const {
        for (const auto &p : query)
            if (p.first == name) return &p.second;
        return nullptr;
    }
};

struct Response {
    int status = 200;
    std::string type = "application/json";
    std::string body;
};

inline const char *reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 422: return "Unprocessable Content";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 500: return "Internal Server Error";
    default: return "Error";
    }
}

// A JSON string of s (quotes, backslashes and control characters escaped; other bytes as
// they are: the server's texts are UTF-8).
inline std::string quoted(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", u);
            out += b;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A refusal: status, a short code for programs and a sentence for people.
inline Response error(int status, const std::string &code, const std::string &message) {
    return {status, "application/json",
            "{\"error\": {\"status\": " + std::to_string(status) + ", \"code\": " + quoted(code) +
                ", \"message\": " + quoted(message) + "}}\n"};
}

// Decodes %XX escapes (and '+' as a space in a query); false on a bad escape or a byte below
// 0x20 (NUL and the control characters have no business in a path or a parameter).
inline bool decode(const std::string &in, bool plus_is_space, std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size()) return false;
            const auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            const int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            c = ' ';
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
        out += c;
    }
    return true;
}

// Parses "METHOD TARGET HTTP/1.x" and the target; a refusal when anything is out of order.
inline std::optional<Response> parse_request_line(const std::string &line, const Limits &limits, Request &req) {
    const auto sp1 = line.find(' ');
    const auto sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos || line.find(' ', sp2 + 1) != std::string::npos)
        return error(400, "bad_request", "the request line is not 'METHOD TARGET HTTP/1.1'");
    req.method = line.substr(0, sp1);
    const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = line.substr(sp2 + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return error(400, "bad_request", "only HTTP/1.0 and HTTP/1.1 are spoken");
    if (req.method != "GET" && req.method != "HEAD")
        return error(405, "method_not_allowed", "only GET and HEAD are served, not " + req.method.substr(0, 16));
    if (target.size() > limits.target_bytes)
        return error(414, "target_too_long",
                     "the request target has " + std::to_string(target.size()) + " bytes; at most " +
                         std::to_string(limits.target_bytes) + " are taken");
    if (target.empty() || target[0] != '/') return error(400, "bad_target", "the request target must begin with /");
    const auto q = target.find('?');
    if (!decode(target.substr(0, q), false, req.path))
        return error(400, "bad_target", "the path holds a bad %-escape or a control character");
    req.query.clear();
    if (q != std::string::npos && q + 1 < target.size()) {
        std::size_t start = q + 1;
        while (start <= target.size()) {
            auto end = target.find('&', start);
            if (end == std::string::npos) end = target.size();
            const std::string pair = target.substr(start, end - start);
            if (!pair.empty()) {
                const auto eq = pair.find('=');
                std::string name, value;
                if (!decode(pair.substr(0, eq), true, name) ||
                    !decode(eq == std::string::npos ? "" : pair.substr(eq + 1), true, value))
                    return error(400, "bad_query", "the query holds a bad %-escape or a control character");
                if (req.param(name)) return error(400, "bad_query", "the parameter '" + name.substr(0, 32) + "' is given twice");
                if (req.query.size() >= limits.parameters)
                    return error(400, "bad_query", "at most " + std::to_string(limits.parameters) + " parameters are taken");
                req.query.emplace_back(name, value);
            }
            start = end + 1;
        }
    }
    return std::nullopt;
}

// The file a static name means inside folder (both resolved by realpath, so that no "..",
// symbolic link or doubled slash leads out of it), or nothing: the name leaves the folder,
// names a dot file, or is not a regular file.
inline std::optional<std::string> resolve_static(const std::string &folder, const std::string &name) {
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == '.' && (i == 0 || name[i - 1] == '/')) return std::nullopt;  // ".", "..", ".git"
    char root[PATH_MAX], file[PATH_MAX];
    if (!realpath(folder.c_str(), root)) return std::nullopt;
    const std::string candidate = std::string(root) + "/" + name;
    if (!realpath(candidate.c_str(), file)) return std::nullopt;
    const std::string r(root), f(file);
    if (f.size() <= r.size() + 1 || f.compare(0, r.size(), r) != 0 || f[r.size()] != '/') return std::nullopt;
    struct stat st {};
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return f;
}

inline const char *content_type(const std::string &path) {
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    if (ext == "html") return "text/html; charset=utf-8";
    if (ext == "js") return "text/javascript; charset=utf-8";
    if (ext == "css") return "text/css; charset=utf-8";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "png") return "image/png";
    if (ext == "json") return "application/json";
    if (ext == "txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// A listening TCP socket on a numeric address (IPv4 or IPv6) and port (0: any free port);
// -1 with why set when it cannot be made, -2 when the address is not a numeric one.  *bound receives the port actually bound.
inline int listen_on(const std::string &address, int port, int *bound, std::string &why) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    const std::string service = std::to_string(port);
    const int gai = getaddrinfo(address.c_str(), service.c_str(), &hints, &res);
    if (gai != 0) {
        why = "bad --bind '" + address + "': not a numeric IPv4 or IPv6 address (e.g. 127.0.0.1, ::1)";
        return -2;
    }
    const int fd = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
    if (fd < 0) {
        why = std::string("cannot make a socket: ") + std::strerror(errno);
        freeaddrinfo(res);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, res->ai_addr, res->ai_addrlen) != 0 || listen(fd, 16) != 0) {
        why = "cannot listen on " + address + " port " + service + ": " + std::strerror(errno);
        freeaddrinfo(res);
        close(fd);
        return -1;
    }
    freeaddrinfo(res);
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
    *bound = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                                             : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    return fd;
}

inline void send_all(int fd, const std::string &data) {
    std::size_t off = 0;
    while (off < data.size()) {
        const ssize_t w = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        off += static_cast<std::size_t>(w);
    }
}

inline void respond(int fd, const Response &r, bool head) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    out += "Content-Type: " + r.type + "\r\n";
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    out += "Connection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    // The page loads nothing from elsewhere: its script, style and data all come from here.
    out += "Content-Security-Policy: default-src 'self'; img-src 'self' data:\r\n\r\n";
    if (!head) out += r.body;
    send_all(fd, out);
}

// What the head received so far on a connection says: incomplete (within its limits), a
// refusal (too long, malformed), or complete (req filled).
enum class Head { incomplete, refused, complete };

inline Head read_head(const std::string &head, const Limits &limits, Request &req, Response &refusal) {
    const auto line_end = head.find("\r\n");
    if (line_end == std::string::npos ? head.size() > limits.target_bytes + 32 : line_end > limits.target_bytes + 32) {
        refusal = error(414, "target_too_long",
                        "the request line is longer than " + std::to_string(limits.target_bytes) + " bytes");
        return Head::refused;
    }
    const auto end = head.find("\r\n\r\n");
    if (end == std::string::npos ? head.size() > limits.header_bytes : end + 4 > limits.header_bytes) {
        refusal = error(431, "header_too_large",
                        "the request head is longer than " + std::to_string(limits.header_bytes) + " bytes");
        return Head::refused;
    }
    if (end == std::string::npos) return Head::incomplete;
    if (auto r = parse_request_line(head.substr(0, line_end), limits, req)) {
        refusal = *r;
        return Head::refused;
    }
    return Head::complete;
}

// Serves connections on the listening socket until *stop is set (by a signal).  Up to
// kConnections connections are open at once, each reading its head as it comes, so that one
// that sends nothing (a browser's spare connection, a slow client) delays no other; it gets a
// 408 after Limits::timeout_seconds.  Requests are handled one at a time, as their heads
// complete; a handler that throws answers 500 and the server goes on.  After its answer a
// connection is shut for writing, and what the client still sends (the rest of a refused
// request) is read and dropped for a second before the close, so that the close does not
// reset the connection under the answer.
inline void serve(int listener, const std::function<Response(const Request &)> &handler, const Limits &limits,
                  volatile std::sig_atomic_t *stop) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kConnections = 64;
    struct Connection {
        int fd;
        std::string head;
        Clock::time_point deadline;  // of the head; once answered, of the close
        bool answered = false;
    };
    std::vector<Connection> open;
    const auto answer = [&](Connection &c, const Response &r, bool head_only) {
        respond(c.fd, r, head_only);
        shutdown(c.fd, SHUT_WR);
        c.answered = true;
        c.head.clear();
        c.deadline = Clock::now() + std::chrono::seconds(1);
    };
    while (!*stop) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const auto &c : open) fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 250) < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < open.size(); ++i) {
            Connection &c = open[i];
            bool gone = false;
            if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[4096];
                const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
                if (n <= 0) gone = true;  // closed by the client: nobody to answer
                else if (!c.answered) c.head.append(buf, static_cast<std::size_t>(n));
            }
            if (!gone && !c.answered && !c.head.empty()) {
                Request req;
                Response refusal;
                const Head h = read_head(c.head, limits, req, refusal);
                if (h == Head::refused) {
                    answer(c, refusal, false);
                } else if (h == Head::complete) {
                    Response r;
                    try {
                        r = handler(req);
                    } catch (const std::exception &e) {
                        r = error(500, "internal", e.what());
                    }
                    answer(c, r, req.method == "HEAD");
                }
            }
            if (!gone && Clock::now() >= c.deadline) {
                if (c.answered) gone = true;
                else answer(c, error(408, "timeout", "the request was not received within " +
                                                         std::to_string(limits.timeout_seconds) + " seconds"), false);
            }
            if (gone) {
                close(c.fd);
                c.fd = -1;
            }
        }
        open.erase(std::remove_if(open.begin(), open.end(), [](const Connection &c) { return c.fd < 0; }), open.end());
        if (fds[0].revents & POLLIN) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // A client that does not read its answer holds the server at most this long.
            timeval send_limit{limits.timeout_seconds, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
            open.push_back({fd, "", Clock::now() + std::chrono::seconds(limits.timeout_seconds)});
            if (open.size() > kConnections)
                answer(open.back(), error(503, "busy", "too many connections are open; try again"), false);
        }
    }
    for (const auto &c : open) close(c.fd);
}

}  // namespace telvac_http

#endif
