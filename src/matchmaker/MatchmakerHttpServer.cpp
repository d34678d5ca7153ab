/*
 * Accepts TCP connections, with TLS if configured, reads HTTP requests under size and time limits,
 * passes complete ones to a handler callback and writes the answers back. An accepted socket first
 * passes an admission check, in total and by address, and then becomes a connection object kept
 * alive by its own pending handlers; its destructor gives the place back. The connection goes
 * through header, body, handler and write, then starts over or lingers and closes, with one timer
 * guarding whichever stage it is in. The admission counts are shared under a mutex.
 */
#include "matchmaker/MatchmakerHttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "matchmaker/ServiceLog.h"
#include "platform/log/Log.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using PlainStream = tcp::socket;
using TlsStream = asio::ssl::stream<tcp::socket>;

// A connection being closed reads (and drops) what its client still sends this long, so
// the answer it was given is not lost to a reset.
constexpr auto kLingerTime = std::chrono::seconds(1);
// After a failed accept (out of descriptors) the acceptor waits this long before the next.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);
// Connections taken from the backlog at once after each completed accept: a connect flood
// from one address must not leave everyone else's connections waiting behind it one by one.
constexpr int kAcceptBatch = 256;
constexpr std::string_view kTooManyBody = R"({"error":"too many connections from this address"})";

const std::string& TooManyFromAddress() {
    static const std::string answer =
        "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(kTooManyBody.size()) + "\r\nConnection: close\r\n\r\n" + std::string(kTooManyBody);
    return answer;
}
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded (a broken escape stays as it is); `plusIsSpace` for query values.
std::string Decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "%41" gives 4 * 16 + 1 = 65, an 'A'. The index then skips both digits, so output is
        // never decoded a second time: "%2541" becomes "%41". An escape cut off by the end of the
        // text is copied as it is.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

// Splits on '&' and '=' before decoding, so an escaped separator stays part of its value.
// "/matches?page=2&&filter=a+b" gives the path "/matches", page "2" and filter "a b"; the empty
// pair is skipped, and a key without '=' gets an empty value.
void SplitTarget(std::string_view target, MatchmakerApiRequest& r) {
    const auto question = target.find('?');
    r.path = Decode(target.substr(0, question), false);
    if (question == std::string_view::npos) return;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            r.params.emplace_back(Decode(pair.substr(0, eq), true),
                                  eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

// Errors that mean the peer is gone or the operation was cancelled, so there is nobody to answer.
// Fail closes silently on these.
bool EndOfConversation(const beast::error_code& ec) {
    return ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof ||
           ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
           ec == asio::error::broken_pipe || ec == asio::ssl::error::stream_truncated;
}

}  // namespace

struct MatchmakerHttpServer::Impl {
    Impl(const MatchmakerSettings& s, ServiceLog& l, Handler h) : settings(s), log(l), handler(std::move(h)) {}

    enum class Admission { Admitted, OverAddressShare, OverTotal };
    Admission Admit(const std::string& address);
    void Release(const std::string& address);
    void Accept();
    void OnAccept(const beast::error_code& ec, tcp::socket socket);
    // Starts serving an accepted connection, or turns it away at once.
    void Take(tcp::socket socket);
    void TurnAway(tcp::socket& socket, const std::string& remote);

    MatchmakerSettings settings;
    ServiceLog& log;
    Handler handler;
    // Outlives the io_context: TLS streams refer to it until they are destroyed.
    std::optional<asio::ssl::context> tls;
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptRetry;
    std::vector<std::thread> threads;
    int port = 0;

    mutable std::mutex mutex;
    // Open connections by remote address, with `open` as their sum. Both are guarded by `mutex`,
    // because Admit runs on the acceptor's strand while Release runs wherever a connection's last
    // reference goes.
    std::unordered_map<std::string, std::size_t> perAddress;
    std::size_t open = 0;
    std::atomic<std::size_t> refusedPerAddress{0}, refusedTotal{0}, timedOut{0}, acceptFailures{0};
};

namespace {

// One client connection; every handler of it runs on its strand, so it needs no lock.
template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

    // `stream_` must stay declared before `timer_`: the timer is built on the socket's executor,
    // its strand, so deadlines do not run alongside the connection's other handlers.
    HttpConnection(MatchmakerHttpServer::Impl& server, Stream stream, std::string remote, std::string local)
        : server_(server), stream_(std::move(stream)), timer_(Socket().get_executor()), remote_(std::move(remote)),
          local_(std::move(local)) {}
    // The place is returned on destruction, not in Close, so a closed connection still counts
    // until its last pending handler has gone. Only admitted connections are constructed, which
    // pairs this with one Admit.
    ~HttpConnection() { server_.Release(remote_); }

    // The first request's deadline runs from here and covers the TLS handshake.
    void Run() {
        Arm(server_.settings.httpRequestTimeout, Phase::Request);
        if constexpr (kTls) {
            stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) return self->Close();
                self->ReadNext();
            });
        } else {
            ReadNext();
        }
    }

private:
    // Says what an expired deadline means: only in Request, once part of a request was parsed,
    // does it lead to a 408; otherwise the connection is just closed.
    enum class Phase { Request, Idle, Write, Closing };

    tcp::socket& Socket() { return beast::get_lowest_layer(stream_); }

    void Arm(std::chrono::steady_clock::duration after, Phase phase) {
        phase_ = phase;
        // Re-arming cancels the earlier wait, but one that had already expired may be queued
        // without an error. The number tells them apart: armed as 1 and re-armed as 2, the queued
        // handler still holds 1, differs from `armed_` and does nothing.
        const std::uint64_t generation = ++armed_;
        timer_.expires_after(after);
        timer_.async_wait([self = this->shared_from_this(), generation](beast::error_code ec) {
            if (!ec && generation == self->armed_) self->OnDeadline();
        });
    }

    void OnDeadline() {
        if (closed_) return;
        if (phase_ == Phase::Request && parser_ && parser_->got_some() && !timedOut_) {
            // Part of a request came and the rest is late: cancel the read; its handler answers.
            timedOut_ = true;
            server_.timedOut.fetch_add(1, std::memory_order_relaxed);
            beast::error_code ignored;
            // The cancelled read completes with operation_aborted and reaches Fail, which sees
            // `timedOut_` and sends the 408. Answering from here would start a write while the
            // read is still pending.
            Socket().cancel(ignored);
            return;
        }
        Close();  // silent, idle, or not reading its answer
    }

    void ReadNext() {
        if (closed_) return;
        // A parser handles one message, so each request gets a new one. `buffer_` is kept, because
        // it may hold the start of a request the client sent right behind the last.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.settings.httpMaxHeaderBytes));
        parser_->body_limit(server_.settings.maxBodyBytes);
        if (served_ == 0) return ReadHeader();  // under the deadline armed at the start
        // Bytes left in the buffer mean the next request has already begun, so it gets the
        // request's time at once and skips the idle wait.
        if (buffer_.size() > 0) {
            Arm(server_.settings.httpRequestTimeout, Phase::Request);
            return ReadHeader();
        }
        Arm(server_.settings.httpIdleTimeout, Phase::Idle);
        http::async_read_some(stream_, buffer_, *parser_,
                              [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec) return self->Fail(ec);
                                  // The next request has begun: from now on it has the request's time.
                                  self->Arm(self->server_.settings.httpRequestTimeout, Phase::Request);
                                  self->ReadHeader();
                              });
    }

    void ReadHeader() {
        if (parser_->is_header_done()) return OnHeader();
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) return self->Fail(ec);
                                    self->OnHeader();
                                });
    }

    void OnHeader() {
        // A request without a body is complete here. Otherwise a client that sent Expect:
        // 100-continue may hold its body back until the interim answer arrives, so that goes out
        // before the body is read. The deadline is not re-armed: header and body share one
        // allowance.
        if (parser_->is_done()) return Serve();
        if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
            asio::async_write(stream_, asio::buffer(kContinue, sizeof kContinue - 1),
                              [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec) return self->Fail(ec);
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        if (parser_->is_done()) return Serve();
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Fail(ec);
            self->Serve();
        });
    }

    void Fail(const beast::error_code& ec) {
        if (closed_) return;
        // Has to come before the EndOfConversation test: a read cancelled by the deadline fails
        // with operation_aborted, which would otherwise close without an answer. None of the
        // answers below keeps the connection, since the failed parse leaves no known start for a
        // next request.
        if (timedOut_) return Respond(MatchmakerApi::Error(408, "request took too long"), false);
        if (ec == http::error::body_limit) return Respond(MatchmakerApi::Error(413, "body too large"), false);
        if (ec == http::error::header_limit)
            return Respond(MatchmakerApi::Error(431, "request header too large"), false);
        if (EndOfConversation(ec)) return Close();
        server_.log.Debug("matchmaker: bad request from " + remote_ + ": " + ec.message());
        Respond(MatchmakerApi::Error(400, "bad request"), false);
    }

    void Serve() {
        const auto& req = parser_->get();
        MatchmakerApiRequest r;
        r.method = std::string(req.method_string());
        SplitTarget(std::string_view(req.target().data(), req.target().size()), r);
        r.body = req.body();
        // The socket's peer, not a header value: behind a proxy, all its clients share one
        // address.
        r.remoteAddress = remote_;
        r.localAddress = local_;
        r.hostHeader = std::string(req[http::field::host]);
        r.hostTokenHeader = std::string(req["X-Host-Token"]);
        MatchmakerApiResponse answer;
        // The handler runs right here and occupies one io thread until it returns. An exception
        // that got past this point would leave io_context::run and end the process.
        try {
            answer = server_.handler(r);
        } catch (const std::exception& e) {
            server_.log.Error("matchmaker: " + r.method + " " + r.path + " failed: " + e.what());
            answer = MatchmakerApi::Error(500, "internal error");
        }
        server_.log.Debug("matchmaker: " + r.method + " " + r.path + " -> " + std::to_string(answer.status) + " (" +
                          remote_ + ")");
        ++served_;
        // The answer that reaches the limit also ends the connection. With a limit of 2, the first
        // request leaves `served_` at 1 and the connection stays; the second makes it 2 and it
        // closes.
        const bool keepAlive = req.keep_alive() && served_ < server_.settings.httpMaxRequestsPerConnection;
        Respond(answer, keepAlive);
    }

    void Respond(const MatchmakerApiResponse& answer, bool keepAlive) {
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(answer.status));
        if (!answer.body.empty()) {
            response_.set(http::field::content_type, "application/json");
            response_.body() = answer.body;
        }
        if (answer.retryAfterSeconds > 0) response_.set(http::field::retry_after, std::to_string(answer.retryAfterSeconds));
        response_.keep_alive(keepAlive);
        response_.prepare_payload();
        // Replaces the request's deadline, so time spent in the handler is not charged to the
        // write. A client that does not take its answer in time is closed.
        Arm(server_.settings.httpRequestTimeout, Phase::Write);
        http::async_write(stream_, response_,
                          [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                              if (ec) return self->Close();
                              if (keepAlive) return self->ReadNext();
                              self->Linger();
                          });
    }

    // Half-closes and drops what still comes, until the client closes or the time is up.
    void Linger() {
        beast::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Armed once for the whole drain, not per read, so a client that keeps sending cannot hold
        // the connection past kLingerTime.
        Arm(kLingerTime, Phase::Closing);
        Drain();
    }

    void Drain() {
        Socket().async_read_some(asio::buffer(drain_), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Close();
            self->Drain();
        });
    }

    void Close() {
        if (closed_) return;
        // Closing the socket ends pending operations with an error, and their handlers come back
        // to Fail or Close, which return at once because the flag is set. Cancelling the timer
        // releases the reference its handler holds, so the object can be destroyed.
        closed_ = true;
        ++armed_;
        timer_.cancel();
        beast::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_both, ignored);
        Socket().close(ignored);
    }

    MatchmakerHttpServer::Impl& server_;
    Stream stream_;
    asio::steady_timer timer_;
    std::uint64_t armed_ = 0;
    Phase phase_ = Phase::Request;
    bool timedOut_ = false;
    bool closed_ = false;
    int served_ = 0;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    std::array<char, 1024> drain_{};
    std::string remote_;
    std::string local_;
};

}  // namespace

// Checks and counts under one lock, so two callers cannot both take the last place. The total is
// tested first, so a full server adds no map entry. With a per-address limit of 2, a third
// connection from one address gets OverAddressShare and neither count changes.
MatchmakerHttpServer::Impl::Admission MatchmakerHttpServer::Impl::Admit(const std::string& address) {
    std::lock_guard lock(mutex);
    if (open >= settings.httpMaxConnections) return Admission::OverTotal;
    auto& fromAddress = perAddress[address];
    if (fromAddress >= settings.httpMaxConnectionsPerAddress) return Admission::OverAddressShare;
    ++fromAddress;
    ++open;
    return Admission::Admitted;
}

void MatchmakerHttpServer::Impl::Release(const std::string& address) {
    std::lock_guard lock(mutex);
    --open;
    auto it = perAddress.find(address);
    // Addresses without an open connection are erased, or the map would grow with every address
    // ever admitted.
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
}

// The acceptor and every accept run on the acceptor's strand.
void MatchmakerHttpServer::Impl::Accept() {
    // Each accepted socket gets a strand of its own, so connections can run in parallel while the
    // handlers of one do not. One asynchronous accept is pending at a time; OnAccept starts the
    // next.
    acceptor->async_accept(asio::make_strand(*io), [this](beast::error_code ec, tcp::socket socket) {
        OnAccept(ec, std::move(socket));
    });
}

void MatchmakerHttpServer::Impl::OnAccept(const beast::error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
        // Usually out of file descriptors: pause instead of spinning on the error.
        const auto n = acceptFailures.fetch_add(1, std::memory_order_relaxed) + 1;
        // The first five are logged, then each thousandth: n = 6 is silent, n = 1000 is written.
        // The refusals below use the same rule.
        if (n <= 5 || n % 1000 == 0)
            log.Warning("matchmaker: cannot accept a connection: " + ec.message() + " (" + std::to_string(n) + " so far)");
        acceptRetry->expires_after(kAcceptRetry);
        acceptRetry->async_wait([this](beast::error_code waitError) {
            if (!waitError) Accept();
        });
        return;
    }
    Take(std::move(socket));
    // Whatever else waits in the backlog is taken now, without a round through the loop each.
    for (int i = 0; i < kAcceptBatch; ++i) {
        // The acceptor is non-blocking, so an empty backlog gives an error at once; in blocking
        // mode this call would hold the thread until somebody connects.
        beast::error_code more;
        tcp::socket next = acceptor->accept(asio::make_strand(*io), more);
        if (more) break;  // would block (empty), or a failure the next async accept reports
        Take(std::move(next));
    }
    Accept();
}

void MatchmakerHttpServer::Impl::TurnAway(tcp::socket& socket, const std::string& remote) {
    const auto n = refusedPerAddress.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n <= 5 || n % 1000 == 0)
        log.Warning("matchmaker: refused a connection from " + remote + ": " +
                    std::to_string(settings.httpMaxConnectionsPerAddress) + " open from there (" + std::to_string(n) +
                    " refused so far)");
    // One try to say why, then closed at once: it holds neither a descriptor nor a place in
    // the total while its address floods. What the client sent already is read first, so
    // the close does not reset the answer away.
    beast::error_code ignored;
    // This runs on the acceptor's strand, where a blocking read or write would stall all
    // accepting.
    socket.non_blocking(true, ignored);
    // Under TLS no handshake has taken place, so the client could not read a plain-text answer; it
    // is only closed.
    if (!tls) socket.write_some(asio::buffer(TooManyFromAddress()), ignored);
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    std::array<char, 4096> sink;
    for (int i = 0; i < 4 && socket.read_some(asio::buffer(sink), ignored) > 0;) ++i;
    socket.close(ignored);
}

void MatchmakerHttpServer::Impl::Take(tcp::socket socket) {
    beast::error_code endpointError;
    const auto remoteEndpoint = socket.remote_endpoint(endpointError);
    if (endpointError) return;  // gone already
    const auto localEndpoint = socket.local_endpoint(endpointError);
    std::string remote = remoteEndpoint.address().to_string();
    std::string local = endpointError ? std::string() : localEndpoint.address().to_string();

    // An admitted connection owes one Release, which the HttpConnection destructor makes. Over the
    // total, the socket is closed without an answer; over the address's share, TurnAway tries to
    // say why.
    const Admission admission = Admit(remote);
    if (admission == Admission::OverTotal) {
        const auto n = refusedTotal.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n <= 5 || n % 1000 == 0)
            log.Warning("matchmaker: at " + std::to_string(settings.httpMaxConnections) +
                        " connections, closed one from " + remote + " (" + std::to_string(n) + " so far)");
        socket.close(endpointError);
        return;
    }
    if (admission == Admission::OverAddressShare) return TurnAway(socket, remote);
    socket.set_option(tcp::no_delay(true), endpointError);
    if (tls) {
        std::make_shared<HttpConnection<TlsStream>>(*this, TlsStream(std::move(socket), *tls), std::move(remote),
                                                    std::move(local))
            ->Run();
    } else {
        std::make_shared<HttpConnection<PlainStream>>(*this, std::move(socket), std::move(remote), std::move(local))
            ->Run();
    }
}

MatchmakerHttpServer::MatchmakerHttpServer(const MatchmakerSettings& settings, ServiceLog& log, Handler handler)
    : impl_(std::make_unique<Impl>(settings, log, std::move(handler))) {}

// Stop has to run before the members go: `mutex` and `perAddress` are declared after `io` and
// would be destroyed first, while connections held by pending handlers still need them for
// Release.
MatchmakerHttpServer::~MatchmakerHttpServer() { Stop(); }

int MatchmakerHttpServer::Port() const { return impl_->port; }
bool MatchmakerHttpServer::UsesTls() const { return impl_->tls.has_value(); }

MatchmakerHttpStats MatchmakerHttpServer::Stats() const {
    MatchmakerHttpStats s;
    {
        std::lock_guard lock(impl_->mutex);
        s.open = impl_->open;
    }
    s.refusedPerAddress = impl_->refusedPerAddress.load(std::memory_order_relaxed);
    s.refusedTotal = impl_->refusedTotal.load(std::memory_order_relaxed);
    s.timedOut = impl_->timedOut.load(std::memory_order_relaxed);
    return s;
}

bool MatchmakerHttpServer::Start() {
    Impl& s = *impl_;
    // A non-null `io` marks the server as running. Stop tests the same pointer, and a failed
    // listen below resets it so that Start can be called again.
    if (s.io) return true;
    const MatchmakerSettings& settings = s.settings;
    s.tls.reset();
    // Either file being set asks for TLS. Having just one, or files that do not load, fails the
    // start instead of falling back to plain HTTP.
    if (!settings.certFile.empty() || !settings.keyFile.empty()) {
        if (settings.certFile.empty() || settings.keyFile.empty()) {
            Log::Error("matchmaker: TLS needs both a certificate and a key");
            return false;
        }
        asio::ssl::context context(asio::ssl::context::tls_server);
        context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                            asio::ssl::context::no_tlsv1_1);
        beast::error_code ec;
        context.use_certificate_chain_file(settings.certFile, ec);
        if (!ec) context.use_private_key_file(settings.keyFile, asio::ssl::context::pem, ec);
        if (ec) {
            Log::Error("matchmaker: cannot load the TLS certificate \"" + settings.certFile + "\" or key \"" +
                       settings.keyFile + "\": " + ec.message());
            return false;
        }
        s.tls.emplace(std::move(context));
    }

    beast::error_code ec;
    const auto address = asio::ip::make_address(settings.bindAddress, ec);
    if (ec) {
        Log::Error("matchmaker: cannot use bind address \"" + settings.bindAddress + "\"");
        return false;
    }
    const int threads = std::max(1, settings.httpThreads);
    s.io = std::make_unique<asio::io_context>(threads);
    const auto acceptStrand = asio::make_strand(*s.io);
    s.acceptor = std::make_unique<tcp::acceptor>(acceptStrand);
    s.acceptRetry = std::make_unique<asio::steady_timer>(acceptStrand);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.httpPort));
    s.acceptor->open(endpoint.protocol(), ec);
    if (!ec) s.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor->bind(endpoint, ec);
    if (!ec) s.acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) s.acceptor->non_blocking(true, ec);  // for the batches taken after each accept
    if (ec) {
        Log::Error("matchmaker: cannot listen on " + settings.bindAddress + ":" + std::to_string(settings.httpPort) +
                   ": " + ec.message());
        s.acceptRetry.reset();
        s.acceptor.reset();
        s.io.reset();
        return false;
    }
    // Read back from the socket, because with port 0 configured the system picks one.
    s.port = s.acceptor->local_endpoint().port();
    // The first accept is queued before the threads start: with no work pending, run() would
    // return at once and the threads would end.
    s.Accept();
    for (int i = 0; i < threads; ++i) s.threads.emplace_back([io = s.io.get()] { io->run(); });
    return true;
}

void MatchmakerHttpServer::Stop() {
    Impl& s = *impl_;
    if (!s.io) return;
    // Makes run() return without finishing the handlers still waiting; after the joins no io
    // thread touches the state torn down below. Call Stop from outside those threads, since a
    // thread cannot join itself.
    s.io->stop();
    for (auto& t : s.threads) t.join();
    s.threads.clear();
    beast::error_code ignored;
    s.acceptor->close(ignored);
    s.acceptRetry.reset();
    s.acceptor.reset();
    // Destroying the context destroys the handlers still waiting, and with them every
    // connection (each gives its count back as it goes).
    s.io.reset();
    s.port = 0;
}
