/*
 * Runs an HTTP/1.1 server on a loopback port for tests to script and inspect. Start opens the
 * listening socket and a thread that accepts connections; each connection gets its own thread,
 * which reads a request, logs it, picks an answer and writes it, and repeats while the connection
 * is kept. Queued one-time answers go before routes, and a request that matches neither gets a
 * 404. Mutex guards the log, routes, queue and counters that test and server threads share. Stop
 * ends the accepting thread first, then the connections.
 */
#include "FakeService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include "HAL/PlatformTime.h"

namespace
{
	/** Longest request head and body the fake reads; beyond them it answers 431 or 413. */
	constexpr size_t MaxHeadBytes = 64 * 1024;
	constexpr size_t MaxBodyBytes = 512u * 1024 * 1024;
	// Step in which Hold checks for a stop, a release, its deadline or a client that left.
	constexpr int PollMilliseconds = 10;

	using FClock = std::chrono::steady_clock;

	const char* ReasonPhrase(int Status)
	{
		switch (Status)
		{
		case 200: return "OK";
		case 201: return "Created";
		case 204: return "No Content";
		case 301: return "Moved Permanently";
		case 302: return "Found";
		case 304: return "Not Modified";
		case 307: return "Temporary Redirect";
		case 400: return "Bad Request";
		case 401: return "Unauthorized";
		case 403: return "Forbidden";
		case 404: return "Not Found";
		case 413: return "Payload Too Large";
		case 429: return "Too Many Requests";
		case 431: return "Request Header Fields Too Large";
		case 500: return "Internal Server Error";
		case 501: return "Not Implemented";
		case 502: return "Bad Gateway";
		case 503: return "Service Unavailable";
		case 504: return "Gateway Timeout";
		default: return "Status";
		}
	}

	bool SendAll(int Socket, const char* Data, size_t Size)
	{
		while (Size > 0)
		{
			// send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
			// makes writing to a closed connection return an error; otherwise SIGPIPE would by
			// default end the test program.
			const ssize_t Sent = ::send(Socket, Data, Size, MSG_NOSIGNAL);
			if (Sent <= 0) { return false; }
			Data += Sent;
			Size -= (size_t)Sent;
		}
		return true;
	}

	std::string_view TrimView(std::string_view Text)
	{
		while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) { Text.remove_prefix(1); }
		while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r')) { Text.remove_suffix(1); }
		return Text;
	}

	bool VerbMatches(std::string_view RouteVerb, std::string_view Verb)
	{
		return RouteVerb == "*" || FakeText::EqualsIgnoreCase(RouteVerb, Verb);
	}
}

FFakeService::FFakeService() = default;

FFakeService::~FFakeService()
{
	// Stop joins the threads that use this object but leaves the port bound to HeldSocket, which
	// is why the release comes second.
	Stop();
	ReleaseStoppedPort();
}

uint16_t FFakeService::Start()
{
	// A second Start keeps the running server and its port. A Start after Stop gives up the held
	// port and may get another.
	if (ListenSocket >= 0) { return ListenPort; }
	ReleaseStoppedPort();
	ListenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (ListenSocket < 0) { return 0; }
	const int Yes = 1;
	::setsockopt(ListenSocket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof(Yes));
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// Port 0 lets the system choose a free port, which getsockname reads back below.
	Address.sin_port = 0;
	socklen_t Length = sizeof(Address);
	// The pipe is created last in this chain, so a failure at any step leaves only the socket to
	// close.
	if (::bind(ListenSocket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 || ::listen(ListenSocket, 64) != 0 ||
		::getsockname(ListenSocket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0 || ::pipe2(WakePipe, O_CLOEXEC) != 0)
	{
		::close(ListenSocket);
		ListenSocket = -1;
		return 0;
	}
	ListenPort = ntohs(Address.sin_port);
	// Still true after an earlier Stop. It must be cleared before the thread starts, or the first
	// connection would end the accept loop.
	bStopping = false;
	AcceptThread = std::thread([this]() { AcceptLoop(); });
	return ListenPort;
}

void FFakeService::Stop()
{
	if (ListenSocket < 0) { return; }
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		bStopping = true;
	}
	Changed.notify_all();
	const char Byte = 1;
	[[maybe_unused]] const ssize_t Ignored = ::write(WakePipe[1], &Byte, 1);
	// Once this thread has ended, no connection is added or reaped any more, so the list itself
	// stays unchanged until it is cleared below.
	if (AcceptThread.joinable()) { AcceptThread.join(); }
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		for (FConnection& Connection : Connections)
		{
			// Shutting down wakes a thread that is blocked on the socket but keeps the descriptor
			// valid. Closing it here could let its number go to another socket while the thread
			// still uses it.
			if (Connection.Socket >= 0) { ::shutdown(Connection.Socket, SHUT_RDWR); }
		}
	}
	// Joins without the lock, because Serve takes the lock on its way out and would otherwise
	// never finish.
	for (FConnection& Connection : Connections)
	{
		if (Connection.Thread.joinable()) { Connection.Thread.join(); }
		if (Connection.Socket >= 0) { ::close(Connection.Socket); }
	}
	Connections.clear();
	::close(ListenSocket);
	::close(WakePipe[0]);
	::close(WakePipe[1]);
	ListenSocket = -1;
	WakePipe[0] = WakePipe[1] = -1;
	// Must follow the close of ListenSocket, since both sockets bind the same port.
	HoldStoppedPort();
}

void FFakeService::HoldStoppedPort()
{
	// A stopped service is an address nothing answers: its port stays bound, without listening,
	// so a connection is refused there and no other test's server (of this program or another)
	// is given the port and answers in its place.
	ReleaseStoppedPort();
	HeldSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (HeldSocket < 0) { return; }
	// Connections of the stopped server may linger in TIME_WAIT on this port; SO_REUSEADDR lets
	// the bind succeed despite them.
	const int Yes = 1;
	::setsockopt(HeldSocket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof(Yes));
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	Address.sin_port = htons(ListenPort);
	if (::bind(HeldSocket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0) { ReleaseStoppedPort(); }
}

void FFakeService::ReleaseStoppedPort()
{
	if (HeldSocket >= 0) { ::close(HeldSocket); }
	HeldSocket = -1;
}

std::string FFakeService::Origin() const
{
	// ListenPort keeps its value after Stop, so a stopped service still gives its old address.
	return "http://127.0.0.1:" + std::to_string(ListenPort);
}

std::string FFakeService::ApiRoot() const
{
	return Origin() + ApiPath;
}

std::string FFakeService::Url(std::string_view PathAndQuery) const
{
	return Origin() + std::string(PathAndQuery);
}

void FFakeService::Route(std::string Verb, std::string Pattern, FFakeHandler Handler)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// The same verb and pattern, compared as written, replace the handler and keep the route's
	// place. Place matters because Answer takes the first match: "/jobs/:id" registered before
	// "/jobs/list" answers both.
	for (FRoute& Existing : Routes)
	{
		if (Existing.Verb == Verb && Existing.Pattern == Pattern)
		{
			Existing.Handler = std::move(Handler);
			return;
		}
	}
	Routes.push_back({std::move(Verb), std::move(Pattern), std::move(Handler)});
}

void FFakeService::Route(std::string Verb, std::string Pattern, FFakeResponse Fixed)
{
	// Every request gets its own copy of the answer, so the route can serve it again and again.
	Route(std::move(Verb), std::move(Pattern), [Fixed = std::move(Fixed)](const FFakeRequest&) { return Fixed; });
}

void FFakeService::Enqueue(std::string Verb, std::string Pattern, FFakeResponse Response)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Queue.push_back({std::move(Verb), std::move(Pattern), std::move(Response)});
}

void FFakeService::Enqueue(FFakeResponse Response)
{
	// Both wildcards match any request, so the next one that no earlier queue entry matches takes
	// this answer, whichever endpoint it asks for.
	Enqueue("*", "*", std::move(Response));
}

void FFakeService::ClearRoutes()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Routes.clear();
	Queue.clear();
}

std::vector<FFakeRequest> FFakeService::Requests() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return Seen;
}

std::vector<FFakeRequest> FFakeService::Requests(std::string_view Verb, std::string_view Pattern) const
{
	std::vector<FFakeRequest> Matching;
	std::lock_guard<std::mutex> Guard(Mutex);
	for (const FFakeRequest& Request : Seen)
	{
		if (VerbMatches(Verb, Request.Verb) && MatchPattern(Pattern, Request.Path, nullptr)) { Matching.push_back(Request); }
	}
	return Matching;
}

size_t FFakeService::Count() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return Seen.size();
}

size_t FFakeService::Count(std::string_view Verb, std::string_view Pattern) const
{
	return Requests(Verb, Pattern).size();
}

void FFakeService::ClearRequests()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Seen.clear();
	// The peak restarts from the requests still in flight; starting from 0 would leave them out.
	MostActive = Active;
}

bool FFakeService::WaitForRequests(size_t Wanted, double TimeoutSeconds) const
{
	std::unique_lock<std::mutex> Guard(Mutex);
	// The condition is tested under the lock before waiting and after each wake-up, so an arrival
	// in between isn't missed. It counts the whole log: with 3 requests logged, waiting for 2
	// returns at once. False means the time ran out first.
	return Changed.wait_for(Guard, std::chrono::duration<double>(TimeoutSeconds), [this, Wanted]() { return Seen.size() >= Wanted; });
}

int FFakeService::MaxConcurrent() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return MostActive;
}

int FFakeService::InFlight() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return Active;
}

void FFakeService::ReleaseStalled()
{
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		// A counter needs no reset: each Hold compares it with the value it read at its start, so
		// this frees the stalls under way and later ones hold again.
		++StallGeneration;
	}
	Changed.notify_all();
}

bool FFakeService::MatchPattern(std::string_view Pattern, std::string_view Path, std::map<std::string, std::string>* OutParams)
{
	if (Pattern == "*") { return true; }
	size_t PatternAt = 0;
	size_t PathAt = 0;
	for (;;)
	{
		const bool bPatternDone = PatternAt >= Pattern.size();
		const bool bPathDone = PathAt >= Path.size();
		if (bPatternDone || bPathDone) { return bPatternDone && bPathDone; }
		size_t PatternEnd = Pattern.find('/', PatternAt + 1);
		if (PatternEnd == std::string_view::npos) { PatternEnd = Pattern.size(); }
		size_t PathEnd = Path.find('/', PathAt + 1);
		if (PathEnd == std::string_view::npos) { PathEnd = Path.size(); }
		const std::string_view PatternSegment = Pattern.substr(PatternAt, PatternEnd - PatternAt);
		const std::string_view PathSegment = Path.substr(PathAt, PathEnd - PathAt);
		if (PatternSegment == "/*") { return true; }
		if (PatternSegment.size() > 2 && PatternSegment[1] == ':' && PathSegment.size() > 1)
		{
			if (OutParams) { (*OutParams)[std::string(PatternSegment.substr(2))] = FakeText::UrlDecode(PathSegment.substr(1)); }
		}
		else if (PatternSegment != PathSegment)
		{
			return false;
		}
		PatternAt = PatternEnd;
		PathAt = PathEnd;
	}
}

void FFakeService::AcceptLoop()
{
	for (;;)
	{
		// The pipe lets Stop end the wait at once. The 100 ms limit makes sure finished
		// connections are reaped even when nobody connects.
		pollfd Fds[2] = {{ListenSocket, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
		if (::poll(Fds, 2, 100) < 0) { continue; }
		if (Fds[1].revents != 0) { return; }
		ReapFinished();
		if ((Fds[0].revents & POLLIN) == 0) { continue; }
		const int Socket = ::accept4(ListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
		if (Socket < 0) { continue; }
		const int Yes = 1;
		::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &Yes, sizeof(Yes));
		std::lock_guard<std::mutex> Guard(Mutex);
		// A connection accepted while Stop is under way is closed here and gets no thread.
		if (bStopping)
		{
			::close(Socket);
			return;
		}
		// List elements stay at their address while others come and go, so the thread can keep
		// this pointer for its whole life.
		FConnection& Connection = Connections.emplace_back();
		Connection.Socket = Socket;
		Connection.Id = NextConnectionId++;
		Connection.Thread = std::thread([this, Pointer = &Connection]() { Serve(Pointer); });
	}
}

// Moves finished connections to a local list under the lock, then joins and closes them outside
// it. Without this, ended threads and open sockets would pile up until Stop. The joins are short,
// as setting bDone is the last step of Serve.
void FFakeService::ReapFinished()
{
	std::list<FConnection> Finished;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		for (auto It = Connections.begin(); It != Connections.end();)
		{
			if (It->bDone)
			{
				auto Next = std::next(It);
				Finished.splice(Finished.end(), Connections, It);
				It = Next;
			}
			else
			{
				++It;
			}
		}
	}
	for (FConnection& Connection : Finished)
	{
		if (Connection.Thread.joinable()) { Connection.Thread.join(); }
		if (Connection.Socket >= 0) { ::close(Connection.Socket); }
	}
}

// Waits in short steps, watching the clock, the socket and the service's state together. True
// means the time has passed; false means the service stops, the stall was released or the client
// left, so nothing more should be written. With bUntilReleased the time is ignored.
bool FFakeService::Hold(int Socket, double Seconds, bool bUntilReleased)
{
	const FClock::time_point Deadline = FClock::now() + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(Seconds));
	uint64_t Generation;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		Generation = StallGeneration;
	}
	for (;;)
	{
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			if (bStopping) { return false; }
			if (bUntilReleased && StallGeneration != Generation) { return false; }
		}
		if (!bUntilReleased && FClock::now() >= Deadline) { return true; }
		pollfd Fd = {Socket, POLLIN | POLLRDHUP, 0};
		if (::poll(&Fd, 1, PollMilliseconds) > 0)
		{
			if (Fd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) { return false; }
			char Byte;
			// Peeking leaves the bytes of a next request in place for ReadMore; a result of 0
			// means the client closed its side.
			if (::recv(Socket, &Byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) { return false; }
			// Unread input makes poll return immediately, so without this pause the loop would
			// spin.
			std::this_thread::sleep_for(std::chrono::milliseconds(PollMilliseconds));
		}
	}
}

FFakeResponse FFakeService::Answer(FFakeRequest& Request)
{
	FFakeHandler Handler;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		for (auto It = Queue.begin(); It != Queue.end(); ++It)
		{
			if (VerbMatches(It->Verb, Request.Verb) && MatchPattern(It->Pattern, Request.Path, &Request.Params))
			{
				// The answer leaves the queue with its first match, so it serves one request.
				// Entries that don't match keep their place and wait.
				FFakeResponse Response = std::move(It->Response);
				Queue.erase(It);
				return Response;
			}
		}
		for (const FRoute& Route : Routes)
		{
			// A pattern can store values before a later segment fails, so each route fills its own
			// map and only that of the match is kept.
			std::map<std::string, std::string> Params;
			if (VerbMatches(Route.Verb, Request.Verb) && MatchPattern(Route.Pattern, Request.Path, &Params))
			{
				Request.Params = std::move(Params);
				// The handler is copied out and runs after the lock is released, so it may itself
				// call Route, Count or other methods that take this lock.
				Handler = Route.Handler;
				break;
			}
		}
	}
	if (Handler) { return Handler(Request); }
	return FFakeResponse::Error(404, "NOT_FOUND", "No route for " + Request.Verb + " " + Request.Path);
}

bool FFakeService::WriteResponse(int Socket, const FFakeResponse& Response, bool bHeadRequest, bool& bOutClose)
{
	const bool bClosesEarly = Response.CloseAfterBodyBytes.has_value() || Response.bNoContentLength;
	// Comes in true when the client asked to close. An answer without a length, or one cut short,
	// forces a close too, as the client couldn't tell where a next answer begins.
	bOutClose = bOutClose || bClosesEarly;
	std::string Head = "HTTP/1.1 " + std::to_string(Response.Status) + " " + ReasonPhrase(Response.Status) + "\r\n";
	bool bHasLength = false;
	for (const auto& [Name, Value] : Response.Headers)
	{
		bHasLength |= FakeText::EqualsIgnoreCase(Name, "Content-Length");
		Head += Name + ": " + Value + "\r\n";
	}
	const std::string& Body = Response.Payload();
	// A Content-Length the test scripted wins. Otherwise the full size is announced even if the
	// body is cut: 1000 bytes closing after 100 still promise 1000.
	if (!bHasLength && !Response.bNoContentLength) { Head += "Content-Length: " + std::to_string(Body.size()) + "\r\n"; }
	if (bOutClose) { Head += "Connection: close\r\n"; }
	Head += "\r\n";
	if (!SendAll(Socket, Head.data(), Head.size())) { return false; }
	// An answer to HEAD carries the same headers, length included, but no body.
	if (bHeadRequest) { return true; }

	size_t ToSend = Body.size();
	if (Response.CloseAfterBodyBytes) { ToSend = std::min(ToSend, *Response.CloseAfterBodyBytes); }
	// Ten bytes in chunks of 4 go out as 4, 4 and 2, with a pause after the first two but not
	// after the last.
	const size_t Step = Response.ChunkBytes > 0 ? Response.ChunkBytes : std::max<size_t>(ToSend, 1);
	for (size_t Offset = 0; Offset < ToSend; Offset += Step)
	{
		const size_t Size = std::min(Step, ToSend - Offset);
		if (!SendAll(Socket, Body.data() + Offset, Size)) { return false; }
		if (Response.ChunkDelaySeconds > 0.0 && Offset + Size < ToSend && !Hold(Socket, Response.ChunkDelaySeconds, false)) { return false; }
	}
	return true;
}

void FFakeService::Serve(FConnection* Connection)
{
	const int Socket = Connection->Socket;
	// Holds bytes received but not yet used. Whatever follows one request stays here for the next,
	// so requests sent back to back are not lost.
	std::string Buffer;
	auto ReadMore = [this, Socket, &Buffer]() -> bool
	{
		for (;;)
		{
			{
				std::lock_guard<std::mutex> Guard(Mutex);
				if (bStopping) { return false; }
			}
			pollfd Fd = {Socket, POLLIN, 0};
			// The time-out brings an idle connection back to the bStopping check every 50 ms.
			const int Ready = ::poll(&Fd, 1, 50);
			if (Ready < 0) { return false; }
			if (Ready == 0) { continue; }
			char Chunk[64 * 1024];
			const ssize_t Read = ::recv(Socket, Chunk, sizeof(Chunk), 0);
			if (Read <= 0) { return false; }
			Buffer.append(Chunk, (size_t)Read);
			return true;
		}
	};

	for (;;)
	{
		size_t HeadEnd;
		while ((HeadEnd = Buffer.find("\r\n\r\n")) == std::string::npos)
		{
			if (Buffer.size() > MaxHeadBytes)
			{
				bool bClose = true;
				WriteResponse(Socket, FFakeResponse::Error(431, "HEAD_TOO_LARGE", "The request head is too large."), false, bClose);
				HeadEnd = std::string::npos;
				break;
			}
			if (!ReadMore()) { break; }
		}
		if (HeadEnd == std::string::npos) { break; }

		FFakeRequest Request;
		Request.ConnectionId = Connection->Id;
		const std::string_view Head(Buffer.data(), HeadEnd);
		size_t LineEnd = Head.find("\r\n");
		const std::string_view RequestLine = Head.substr(0, LineEnd);
		const size_t FirstSpace = RequestLine.find(' ');
		const size_t SecondSpace = RequestLine.find(' ', FirstSpace + 1);
		// Without a first space, FirstSpace + 1 wraps to 0 and merely repeats the search. A
		// request line lacking either space ends the connection with no answer.
		if (FirstSpace == std::string_view::npos || SecondSpace == std::string_view::npos) { break; }
		Request.Verb = std::string(RequestLine.substr(0, FirstSpace));
		Request.Target = std::string(RequestLine.substr(FirstSpace + 1, SecondSpace - FirstSpace - 1));
		const size_t Question = Request.Target.find('?');
		Request.Path = Request.Target.substr(0, Question);
		Request.Query = Question == std::string::npos ? std::string() : Request.Target.substr(Question + 1);

		bool bClose = false;
		size_t ContentLength = 0;
		bool bChunked = false;
		// LineEnd marks the break before the next header line, so + 2 is where that line starts.
		// The last header has no break after it within Head, which makes Next npos and ends the
		// loop.
		while (LineEnd != std::string_view::npos && LineEnd < Head.size())
		{
			const size_t Next = Head.find("\r\n", LineEnd + 2);
			const std::string_view Line = Head.substr(LineEnd + 2, (Next == std::string_view::npos ? Head.size() : Next) - LineEnd - 2);
			LineEnd = Next;
			const size_t Colon = Line.find(':');
			if (Colon == std::string_view::npos) { continue; }
			std::string Name(TrimView(Line.substr(0, Colon)));
			std::string Value(TrimView(Line.substr(Colon + 1)));
			if (FakeText::EqualsIgnoreCase(Name, "Content-Length")) { ContentLength = (size_t)std::strtoull(Value.c_str(), nullptr, 10); }
			if (FakeText::EqualsIgnoreCase(Name, "Transfer-Encoding") && FakeText::EqualsIgnoreCase(Value, "chunked")) { bChunked = true; }
			if (FakeText::EqualsIgnoreCase(Name, "Connection") && FakeText::EqualsIgnoreCase(Value, "close")) { bClose = true; }
			Request.Headers.emplace_back(std::move(Name), std::move(Value));
		}
		// Head is a view into Buffer and must not be used after this. The 4 bytes are the blank
		// line that ends the head.
		Buffer.erase(0, HeadEnd + 4);

		if (ContentLength > MaxBodyBytes)
		{
			bool bCloseNow = true;
			WriteResponse(Socket, FFakeResponse::Error(413, "BODY_TOO_LARGE", "The request body is too large."), false, bCloseNow);
			break;
		}
		bool bBodyRead = true;
		if (bChunked)
		{
			for (;;)
			{
				size_t SizeEnd;
				while ((SizeEnd = Buffer.find("\r\n")) == std::string::npos && (bBodyRead = ReadMore())) {}
				if (!bBodyRead) { break; }
				// The size is hexadecimal, and parsing stops at a ";" extension. For "1A" the size
				// is 26 and SizeEnd is 2, so the chunk is complete once Buffer holds 2 + 2 + 26 +
				// 2 = 32 bytes.
				const size_t ChunkSize = (size_t)std::strtoull(Buffer.substr(0, SizeEnd).c_str(), nullptr, 16);
				while (Buffer.size() < SizeEnd + 2 + ChunkSize + 2 && (bBodyRead = ReadMore())) {}
				if (!bBodyRead || Request.Body.size() + ChunkSize > MaxBodyBytes) { bBodyRead = false; break; }
				Request.Body.append(Buffer, SizeEnd + 2, ChunkSize);
				Buffer.erase(0, SizeEnd + 2 + ChunkSize + 2);
				if (ChunkSize == 0) { break; }
			}
		}
		else
		{
			// Without a Content-Length this is 0, so nothing is read and the body stays empty.
			while (Buffer.size() < ContentLength && (bBodyRead = ReadMore())) {}
			if (bBodyRead)
			{
				Request.Body = Buffer.substr(0, ContentLength);
				Buffer.erase(0, ContentLength);
			}
		}
		if (!bBodyRead) { break; }

		Request.ArrivedSeconds = FPlatformTime::Seconds();
		{
			// Logging comes before Answer, so a handler finds its own request in the log, and
			// stalled or dropped requests count too.
			std::lock_guard<std::mutex> Guard(Mutex);
			Seen.push_back(Request);
			++Active;
			MostActive = std::max(MostActive, Active);
		}
		Changed.notify_all();

		const FFakeResponse Response = Answer(Request);
		bool bWritten = false;
		// A dropped answer writes nothing: the connection closes below.
		if (!Response.bDropConnection && (Response.DelaySeconds <= 0.0 || Hold(Socket, Response.DelaySeconds, false)) && !Response.bStall)
		{
			bWritten = WriteResponse(Socket, Response, FakeText::EqualsIgnoreCase(Request.Verb, "HEAD"), bClose);
		}
		else if (Response.bStall)
		{
			// Returns on a release, a stop or the client leaving. bWritten stays false, so the
			// connection then closes without an answer.
			Hold(Socket, 0.0, true);
		}
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			// Lowered only after the answer is written or given up, so a delayed or stalled
			// request counts as in flight all that time.
			--Active;
		}
		if (!bWritten || bClose || Response.bCloseQuietly) { break; }
	}

	::shutdown(Socket, SHUT_RDWR);
	// Once bDone is set, ReapFinished may join this thread and close the socket, so Connection
	// must not be touched afterwards. The descriptor is left open here for ReapFinished or Stop to
	// close.
	std::lock_guard<std::mutex> Guard(Mutex);
	Connection->bDone = true;
}
