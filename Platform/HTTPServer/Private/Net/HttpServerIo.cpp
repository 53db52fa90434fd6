// The only file that sees the socket library: acceptors, and one connection object per client
// that reads a request, hands it to the router, writes the reply and reads the next.
#include "Net/HttpServerIo.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

// The engine's check() macro would rewrite the library's own members of that name.
#pragma push_macro("check")
#undef check
// Optimised sanitizer builds see false "maybe uninitialized" paths in the library's optionals.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/require.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#pragma GCC diagnostic pop
#pragma pop_macro("check")

#include "Async/Async.h"
#include "CoreGlobals.h"
#include "HAL/PlatformTime.h"
#include "HttpServerLog.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Routing/HttpRequestTarget.h"
#include "Routing/HttpRouter.h"

namespace UE::HttpServer::Private
{
	namespace
	{
		namespace asio = boost::asio;
		namespace beast = boost::beast;
		namespace http = boost::beast::http;
		using tcp = boost::asio::ip::tcp;
		using FErrorCode = boost::system::error_code;

		/** Handlers run per poll, so a busy client cannot hold the game thread. */
		constexpr int32 MaxHandlersPerPoll = 1024;
		/** Bytes read ahead while a reply is held back (pipelined requests); beyond that the
		 *  connection waits for the reply before reading more. */
		constexpr size_t MaxReadAheadBytes = (size_t)MaxRequestHeaderBytes;
		/** After refusing a request whose body was not read, input is drained for a while before
		 *  closing, so the client reads the refusal instead of a connection reset. */
		constexpr auto LingerTime = std::chrono::seconds(2);
		constexpr size_t MaxLingerBytes = 64u * 1024u * 1024u;
		/** Longest header line of a reply the writer accepts. */
		constexpr size_t MaxResponseFieldBytes = 60000;

		const std::string ContinueLine = "HTTP/1.1 100 Continue\r\n\r\n";

		std::optional<EHttpServerRequestVerbs> ToVerb(http::verb Verb)
		{
			switch (Verb)
			{
			case http::verb::get: return EHttpServerRequestVerbs::VERB_GET;
			case http::verb::post: return EHttpServerRequestVerbs::VERB_POST;
			case http::verb::put: return EHttpServerRequestVerbs::VERB_PUT;
			case http::verb::patch: return EHttpServerRequestVerbs::VERB_PATCH;
			case http::verb::delete_: return EHttpServerRequestVerbs::VERB_DELETE;
			case http::verb::options: return EHttpServerRequestVerbs::VERB_OPTIONS;
			default: return std::nullopt;
			}
		}

		bool IsTokenChar(char Char)
		{
			if ((Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9')) { return true; }
			return std::string_view("!#$%&'*+-.^_`|~").find(Char) != std::string_view::npos;
		}

		bool IsValidFieldName(const std::string& Name)
		{
			if (Name.empty()) { return false; }
			for (const char Char : Name) { if (!IsTokenChar(Char)) { return false; } }
			return true;
		}

		bool IsValidFieldValue(const std::string& Value)
		{
			// Line breaks would let a value start a header or a reply of its own.
			return Value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
		}

		bool IsHangUp(const FErrorCode& Error)
		{
			return Error == asio::error::eof || Error == asio::error::connection_reset || Error == asio::error::broken_pipe
				|| Error == http::error::end_of_stream || Error == http::error::partial_message;
		}
	}

	class FHttpConnection;

	struct FHttpServerIo::FImpl
	{
		struct FListener
		{
			uint32 Port = 0;
			tcp::acceptor Acceptor;
			TWeakPtr<FHttpRouter> Router;
			bool bAccepting = false;
			bool bAcceptArmed = false;
			/** After failed accepts: no new accept before this (platform seconds), and the wait that
			 *  set it. */
			double RetryAt = 0.0;
			double RetryWait = 0.0;

			FListener(asio::io_context& Io, uint32 InPort, const TSharedRef<FHttpRouter>& InRouter)
				: Port(InPort), Acceptor(Io), Router(InRouter) {}
		};

		asio::io_context Io;
		/** Keeps the context from running out of work, so a wait with no socket open still waits. */
		asio::any_io_executor KeepWaiting = asio::require(Io.get_executor(), asio::execution::outstanding_work.tracked);
		std::map<uint32, std::shared_ptr<FListener>> Listeners;
		std::set<std::shared_ptr<FHttpConnection>> Connections;
		bool bPolling = false;
		/** Counts the moments connections fell idle, so the one idle the longest is known. */
		uint64 IdleCounter = 0;
		/** Counts the connections taken, so the oldest is known. */
		uint64 OpenCounter = 0;
		/** Accept failures since the last line about them, and when that line was written. */
		int32 AcceptFailures = 0;
		double LastAcceptLogAt = -1.0e9;

		~FImpl();
		void Accept(const std::shared_ptr<FListener>& Listener);
		/** A connection has closed: its descriptor is free, so a port that ran out may accept again. */
		void Forget(const std::shared_ptr<FHttpConnection>& Connection)
		{
			Connections.erase(Connection);
			for (const auto& Entry : Listeners) { Entry.second->RetryAt = 0.0; }
		}
		/** Keeps the port within MaxConnectionsPerPort once Newest has come. */
		void EnforceCap(uint32 Port, const std::shared_ptr<FHttpConnection>& Newest);
		/** Ends the connections whose time is up. */
		void Sweep();
		void LogAcceptFailure(uint32 Port, const FErrorCode& Error);
	};

	/** One client connection: reads, dispatches and answers its requests one after another. */
	class FHttpConnection : public std::enable_shared_from_this<FHttpConnection>
	{
	public:
		enum class EState : uint8
		{
			Reading,
			Dispatching,
			Awaiting,
			Writing,
			Lingering,
			Closed,
		};

		FHttpConnection(FHttpServerIo::FImpl& InOwner, tcp::socket&& InSocket, uint32 InPort, const TWeakPtr<FHttpRouter>& InRouter)
			: Owner(InOwner), Socket(MoveTemp(InSocket)), Port(InPort), Router(InRouter), Opened(++InOwner.OpenCounter),
			  UncheckedUntil(FPlatformTime::Seconds() + UncheckedHeaderTimeoutSeconds) {}

		uint32 GetPort() const { return Port; }
		EState GetState() const { return State; }
		bool IsClosing() const { return bClosing && State != EState::Closed; }
		/** Waiting for a request to start, with nothing of it received. */
		bool IsIdle() const { return bIdle && State == EState::Reading; }
		uint64 GetIdleSince() const { return IdleSince; }
		/** A request on it has passed the port's header checks (a caller with the port's token). */
		bool IsChecked() const { return bChecked; }
		uint64 GetOpened() const { return Opened; }

		/** Ends the connection when its time-out has passed: an idle one closes, a request still
		 *  arriving is answered 408. */
		void CheckDeadline(double Now)
		{
			if (Deadline <= 0.0 || Now < Deadline || State == EState::Closed) { return; }
			Deadline = 0.0;
			if (IsIdle() || State != EState::Reading)
			{
				Close();
				return;
			}
			// The read under way ends first (aborted) and then answers the time-out.
			bTimedOut = true;
			FErrorCode Ignored;
			Socket.cancel(Ignored);
		}

		void Start()
		{
			FErrorCode Ignored;
			Socket.set_option(tcp::no_delay(true), Ignored);
			const tcp::endpoint Remote = Socket.remote_endpoint(Ignored);
			if (!Ignored) { Peer = MakeShared<FInternetAddr>(FString(Remote.address().to_string()), (uint32)Remote.port()); }
			ReadRequest();
		}

		/** The listener stops: finish what was handed over, then close. */
		void BeginClose()
		{
			bClosing = true;
			if (State == EState::Reading || State == EState::Awaiting) { Close(); }
		}

		void Close()
		{
			if (State == EState::Closed) { return; }
			State = EState::Closed;
			FErrorCode Ignored;
			Socket.shutdown(tcp::socket::shutdown_both, Ignored);
			Socket.close(Ignored);
			if (LingerTimer) { LingerTimer->cancel(); }
			Owner.Forget(shared_from_this());
		}

		/** The reply of request Id; dropped unless that request is still waiting for one. */
		void Deliver(uint64 Id, TUniquePtr<FHttpServerResponse>&& Reply)
		{
			if (Id != RequestId || bResponded || (State != EState::Dispatching && State != EState::Awaiting))
			{
				UE_LOG(LogHttpServerModule, Verbose, TEXT("A reply came for a request no longer waiting on port %u; dropped"), Port);
				return;
			}
			bResponded = true;
			PendingReply = Reply ? MoveTemp(Reply)
				: FHttpServerResponse::Error(EHttpServerResponseCodes::ServerError, TEXT("no_response"), TEXT("The handler answered with no reply."));
			if (State == EState::Awaiting) { StartWrite(); }
		}

	private:
		static FHttpResultCallback MakeCallback(const std::weak_ptr<FHttpConnection>& Weak, uint64 Id)
		{
			return [Weak, Id](TUniquePtr<FHttpServerResponse>&& Reply)
			{
				if (IsInGameThread())
				{
					if (const std::shared_ptr<FHttpConnection> Connection = Weak.lock()) { Connection->Deliver(Id, MoveTemp(Reply)); }
					return;
				}
				// Sockets are touched on the game thread only.
				AsyncTask(ENamedThreads::GameThread, [Weak, Id, Reply = MoveTemp(Reply)]() mutable
				{
					if (const std::shared_ptr<FHttpConnection> Connection = Weak.lock()) { Connection->Deliver(Id, MoveTemp(Reply)); }
				});
			};
		}

		void SetDeadline(double Seconds)
		{
			Deadline = Seconds > 0.0 ? FPlatformTime::Seconds() + Seconds : 0.0;
		}

		/** A wait for a request's start or headers: a connection the checks have not let in yet
		 *  keeps its short time from its opening, however it spreads its bytes. */
		void SetHeaderDeadline(double Seconds)
		{
			SetDeadline(Seconds);
			if (!bChecked) { Deadline = FMath::Min(Deadline, UncheckedUntil); }
		}

		void ReadRequest()
		{
			if (bClosing) { Close(); return; }
			State = EState::Reading;
			bTimedOut = false;
			Parser.emplace();
			Parser->header_limit((std::uint32_t)MaxRequestHeaderBytes);
			Parser->body_limit((std::uint64_t)MaxRequestBodyBytes);
			if (Buffer.size() > 0) { ReadHeader(); return; }

			// Nothing of the next request yet: the connection is idle until its first byte.
			bIdle = true;
			IdleSince = ++Owner.IdleCounter;
			SetHeaderDeadline(IdleTimeoutSeconds);
			// Waits for the first byte without taking it, so the parser sees the request whole.
			Socket.async_wait(tcp::socket::wait_read,
				[Self = shared_from_this()](const FErrorCode& Error)
				{
					if (Self->State == EState::Closed) { return; }
					Self->bIdle = false;
					if (Error) { Self->OnReadError(Error); return; }
					Self->ReadHeader();
				});
		}

		void ReadHeader()
		{
			bIdle = false;
			SetHeaderDeadline(HeaderTimeoutSeconds);
			http::async_read_header(Socket, Buffer, *Parser,
				[Self = shared_from_this()](const FErrorCode& Error, std::size_t) { Self->OnHeader(Error); });
		}

		void OnHeader(const FErrorCode& Error)
		{
			if (State == EState::Closed) { return; }
			SetDeadline(0.0);
			if (Error) { OnReadError(Error); return; }
			if (bClosing) { Close(); return; }

			const auto& Header = Parser->get();
			Version = Header.version();
			// Two Host lines could be read differently by two readers; HTTP/1.1 always names one.
			const size_t Hosts = Header.count(http::field::host);
			if (Hosts > 1 || (Hosts == 0 && Header.version() >= 11))
			{
				Refuse(EHttpServerResponseCodes::BadRequest, TEXT("bad_request"), TEXT("A request needs exactly one Host header."), !Parser->is_done());
				return;
			}
			// The port's own checks go first: a caller they refuse learns nothing else.
			const TSharedPtr<FHttpRouter> RouterNow = Router.Pin();
			if (RouterNow && RefusedByHeaderChecks(*RouterNow)) { return; }
			const std::uint64_t BodyCap = (std::uint64_t)(RouterNow ? RouterNow->GetMaxRequestBodyBytes() : MaxRequestBodyBytes);
			if (Parser->content_length() && *Parser->content_length() > BodyCap) { RefuseTooLarge(); return; }
			Parser->body_limit(BodyCap);
			if (Parser->is_done()) { OnRequest(); return; }

			const auto Expect = Header.find(http::field::expect);
			if (Header.version() >= 11 && Expect != Header.end() && beast::iequals(Expect->value(), "100-continue"))
			{
				asio::async_write(Socket, asio::buffer(ContinueLine),
					[Self = shared_from_this()](const FErrorCode& WriteError, std::size_t)
					{
						if (Self->State == EState::Closed) { return; }
						if (WriteError) { Self->Close(); return; }
						Self->ReadBody();
					});
				return;
			}
			ReadBody();
		}

		/** Puts the headers through the port's header checks; true when they refused the request
		 *  (its reply is written, or comes later). */
		bool RefusedByHeaderChecks(const FHttpRouter& RouterNow)
		{
			FHttpServerRequest Request;
			TArray<FString> Segments;
			if (!MakeRequest(Request, Segments, false))
			{
				Refuse(EHttpServerResponseCodes::BadRequest, TEXT("bad_request"), TEXT("The request target could not be read."), !Parser->is_done());
				return true;
			}
			++RequestId;
			bResponded = false;
			State = EState::Dispatching;
			if (!RouterNow.DispatchHeaders(Request, MakeCallback(weak_from_this(), RequestId)))
			{
				State = EState::Reading;
				bChecked = true;
				return false;
			}
			if (State == EState::Closed) { return true; }
			// The body stays unread: the connection cannot carry another request.
			bKeepAlive = false;
			bUnreadInput = !Parser->is_done();
			if (bResponded) { StartWrite(); return true; }
			if (bClosing) { Close(); return true; }
			State = EState::Awaiting;
			ReadAhead();
			return true;
		}

		/** The request as handlers see it, from what the parser holds; false when its target
		 *  cannot be read. */
		bool MakeRequest(FHttpServerRequest& OutRequest, TArray<FString>& OutSegments, bool bWithBody)
		{
			const http::request<http::string_body>& Message = Parser->get();
			const std::optional<EHttpServerRequestVerbs> Verb = ToVerb(Message.method());
			const beast::string_view Target = Message.target();
			if (!ParseRequestTarget(std::string_view(Target.data(), Target.size()), OutSegments, OutRequest.QueryParams)) { return false; }
			OutRequest.Verb = Verb ? *Verb : EHttpServerRequestVerbs::VERB_NONE;
			OutRequest.RelativePath = FHttpPath(JoinPathSegments(OutSegments));
			for (const auto& Field : Message)
			{
				const beast::string_view Name = Field.name_string();
				const beast::string_view Value = Field.value();
				OutRequest.Headers.FindOrAdd(FString(std::string(Name.data(), Name.size()))).Add(FString(std::string(Value.data(), Value.size())));
			}
			if (bWithBody) { OutRequest.Body.Append((const uint8*)Message.body().data(), (int32)Message.body().size()); }
			OutRequest.PeerAddress = Peer;
			return true;
		}

		void ReadBody()
		{
			SetDeadline(BodyTimeoutSeconds);
			http::async_read(Socket, Buffer, *Parser,
				[Self = shared_from_this()](const FErrorCode& Error, std::size_t)
				{
					if (Self->State == EState::Closed) { return; }
					Self->SetDeadline(0.0);
					if (Error) { Self->OnReadError(Error); return; }
					Self->OnRequest();
				});
		}

		void OnReadError(const FErrorCode& Error)
		{
			if (bTimedOut && !bClosing)
			{
				Refuse(EHttpServerResponseCodes::RequestTimeout, TEXT("request_timeout"), TEXT("The request took too long to arrive."), false);
				return;
			}
			if (Error == http::error::header_limit || Error == http::error::body_limit) { RefuseTooLarge(); return; }
			if (IsHangUp(Error) || Error == asio::error::operation_aborted || bClosing) { Close(); return; }
			Refuse(EHttpServerResponseCodes::BadRequest, TEXT("bad_request"), TEXT("The request could not be read."));
		}

		void RefuseTooLarge()
		{
			Refuse(EHttpServerResponseCodes::RequestTooLarge, TEXT("request_too_large"), TEXT("The request is larger than the server accepts."));
		}

		/** Answers with an error (no body without an error code) and closes. */
		void Refuse(EHttpServerResponseCodes Code, const TCHAR* ErrorCode, const TCHAR* Message, bool bInputLeft = true)
		{
			bKeepAlive = false;
			bUnreadInput = bInputLeft;
			++RequestId;
			bResponded = true;
			if (ErrorCode) { PendingReply = FHttpServerResponse::Error(Code, ErrorCode, Message); }
			else
			{
				PendingReply = FHttpServerResponse::Ok();
				PendingReply->Code = Code;
			}
			StartWrite();
		}

		void OnRequest()
		{
			const http::request<http::string_body>& Message = Parser->get();
			Version = Message.version();
			bKeepAlive = Message.keep_alive();

			if (!ToVerb(Message.method()))
			{
				// No body: the reply to a HEAD request must not have one.
				Refuse(EHttpServerResponseCodes::BadMethod, nullptr, nullptr, false);
				return;
			}

			FHttpServerRequest Request;
			TArray<FString> Segments;
			if (!MakeRequest(Request, Segments, true))
			{
				Refuse(EHttpServerResponseCodes::BadRequest, TEXT("bad_request"), TEXT("The request target could not be read."), false);
				return;
			}
			Parser.reset();

			const TSharedPtr<FHttpRouter> RouterNow = Router.Pin();
			if (!RouterNow)
			{
				Refuse(EHttpServerResponseCodes::ServiceUnavail, TEXT("not_listening"), TEXT("The server is not listening on this port."), false);
				return;
			}

			++RequestId;
			bResponded = false;
			State = EState::Dispatching;
			const bool bHandled = RouterNow->Dispatch(Request, Segments, MakeCallback(weak_from_this(), RequestId));
			if (State == EState::Closed) { return; }
			if (bResponded) { StartWrite(); return; }
			if (!bHandled)
			{
				bResponded = true;
				PendingReply = FHttpServerResponse::Error(EHttpServerResponseCodes::NotFound, TEXT("route_handler_not_found"), TEXT("No route handles this request."));
				StartWrite();
				return;
			}
			if (bClosing) { Close(); return; }
			State = EState::Awaiting;
			ReadAhead();
		}

		/** While the reply is held back, reading on notices a client that hangs up (and keeps
		 *  pipelined requests for later). */
		void ReadAhead()
		{
			if (bReadingAhead || Buffer.size() >= MaxReadAheadBytes) { return; }
			bReadingAhead = true;
			Socket.async_read_some(Buffer.prepare(4096),
				[Self = shared_from_this()](const FErrorCode& Error, std::size_t Bytes) { Self->OnReadAhead(Error, Bytes); });
		}

		void OnReadAhead(const FErrorCode& Error, std::size_t Bytes)
		{
			bReadingAhead = false;
			if (State == EState::Closed) { return; }
			if (!Error) { Buffer.commit(Bytes); }
			if (State == EState::Lingering)
			{
				if (Error) { Close(); }
				else { Linger(); }
				return;
			}
			if (Error && Error != asio::error::operation_aborted)
			{
				if (State == EState::Awaiting)
				{
					UE_LOG(LogHttpServerModule, Verbose, TEXT("A client on port %u left before its reply"), Port);
					Close();
				}
				else { bPeerGone = true; }
				return;
			}
			if (State == EState::Awaiting) { ReadAhead(); }
			else if (State == EState::Reading) { ReadRequest(); }
		}

		void StartWrite()
		{
			State = EState::Writing;
			TUniquePtr<FHttpServerResponse> Reply = MoveTemp(PendingReply);
			bool bCloseAfter = !bKeepAlive || bClosing || bPeerGone;

			int32 Code = (int32)Reply->Code;
			if (Code < 200 || Code > 599)
			{
				UE_LOG(LogHttpServerModule, Warning, TEXT("A handler on port %u answered with status %d; sent as 500"), Port, Code);
				Reply = FHttpServerResponse::Error(EHttpServerResponseCodes::ServerError, TEXT("bad_status"), TEXT("The handler answered with an invalid status."));
				Code = 500;
			}

			Response.emplace();
			Response->version(Version);
			Response->result((unsigned)Code);
			for (const auto& Header : Reply->Headers)
			{
				const std::string Name = Header.Key.ToUtf8();
				// The server frames the reply itself.
				if (beast::iequals(Name, "Content-Length") || beast::iequals(Name, "Transfer-Encoding")) { continue; }
				for (const FString& Value : Header.Value)
				{
					const std::string Text = Value.ToUtf8();
					if (beast::iequals(Name, "Connection"))
					{
						if (beast::iequals(Text, "close")) { bCloseAfter = true; }
						continue;
					}
					if (!IsValidFieldName(Name) || !IsValidFieldValue(Text) || Name.size() + Text.size() > MaxResponseFieldBytes)
					{
						UE_LOG(LogHttpServerModule, Warning, TEXT("Reply header %s on port %u dropped: not a valid header line"), *Header.Key, Port);
						continue;
					}
					Response->insert(beast::string_view(Name), beast::string_view(Text));
				}
			}
			if (Code != 204 && Code != 304)
			{
				Response->body().assign((const char*)Reply->Body.GetData(), (size_t)Reply->Body.Num());
				Response->content_length(Response->body().size());
			}
			Response->keep_alive(!bCloseAfter);

			http::async_write(Socket, *Response,
				[Self = shared_from_this(), bCloseAfter](const FErrorCode& Error, std::size_t) { Self->OnWritten(Error, bCloseAfter); });
		}

		void OnWritten(const FErrorCode& Error, bool bCloseAfter)
		{
			Response.reset();
			if (State == EState::Closed) { return; }
			if (Error) { Close(); return; }
			if (bCloseAfter || bClosing || bPeerGone)
			{
				if (bUnreadInput && !bPeerGone) { StartLinger(); }
				else { Close(); }
				return;
			}
			State = EState::Reading;
			// A read-ahead still pending ends first (cancelled here, or already done) and then
			// starts reading the next request.
			if (bReadingAhead)
			{
				FErrorCode Ignored;
				Socket.cancel(Ignored);
				return;
			}
			ReadRequest();
		}

		void StartLinger()
		{
			State = EState::Lingering;
			FErrorCode Ignored;
			Socket.shutdown(tcp::socket::shutdown_send, Ignored);
			LingerTimer.emplace(Socket.get_executor());
			LingerTimer->expires_after(LingerTime);
			LingerTimer->async_wait([Self = shared_from_this()](const FErrorCode&) { Self->Close(); });
			Linger();
		}

		void Linger()
		{
			LingerBytes += Buffer.size();
			Buffer.consume(Buffer.size());
			if (LingerBytes > MaxLingerBytes) { Close(); return; }
			if (bReadingAhead) { return; }
			bReadingAhead = true;
			Socket.async_read_some(Buffer.prepare(64 * 1024),
				[Self = shared_from_this()](const FErrorCode& Error, std::size_t Bytes) { Self->OnReadAhead(Error, Bytes); });
		}

		FHttpServerIo::FImpl& Owner;
		tcp::socket Socket;
		const uint32 Port;
		const TWeakPtr<FHttpRouter> Router;
		const uint64 Opened;
		/** Until a request passes the checks, its headers must be in by then (platform seconds). */
		const double UncheckedUntil;
		TSharedPtr<FInternetAddr> Peer;

		beast::flat_buffer Buffer;
		std::optional<http::request_parser<http::string_body>> Parser;
		std::optional<http::response<http::string_body>> Response;
		std::optional<asio::steady_timer> LingerTimer;
		TUniquePtr<FHttpServerResponse> PendingReply;

		EState State = EState::Reading;
		/** When the current wait (idle, headers, body) runs out, platform seconds; 0: none. */
		double Deadline = 0.0;
		uint64 IdleSince = 0;
		uint64 RequestId = 0;
		unsigned Version = 11;
		size_t LingerBytes = 0;
		bool bResponded = false;
		bool bKeepAlive = true;
		bool bClosing = false;
		bool bReadingAhead = false;
		bool bPeerGone = false;
		bool bUnreadInput = false;
		bool bIdle = false;
		bool bTimedOut = false;
		bool bChecked = false;
	};

	FHttpServerIo::FImpl::~FImpl()
	{
		for (const auto& Entry : Listeners)
		{
			FErrorCode Ignored;
			Entry.second->Acceptor.close(Ignored);
		}
		Listeners.clear();
		const std::set<std::shared_ptr<FHttpConnection>> Open = MoveTemp(Connections);
		for (const std::shared_ptr<FHttpConnection>& Connection : Open) { Connection->Close(); }
	}

	void FHttpServerIo::FImpl::Accept(const std::shared_ptr<FListener>& Listener)
	{
		Listener->bAcceptArmed = true;
		Listener->Acceptor.async_accept(
			[this, Weak = std::weak_ptr<FListener>(Listener)](const FErrorCode& Error, tcp::socket Socket)
			{
				const std::shared_ptr<FListener> Listening = Weak.lock();
				if (!Listening || !Listening->Acceptor.is_open()) { return; }
				Listening->bAcceptArmed = false;
				if (Error)
				{
					if (Error != asio::error::operation_aborted)
					{
						LogAcceptFailure(Listening->Port, Error);
						// Out of descriptors the waiting connection stays queued and the next accept
						// fails at once: none is tried until a connection closes or the wait is over.
						Listening->RetryWait = Listening->RetryWait > 0.0 ? FMath::Min(Listening->RetryWait * 2.0, AcceptRetryMaxSeconds) : AcceptRetryMinSeconds;
						Listening->RetryAt = FPlatformTime::Seconds() + Listening->RetryWait;
					}
					return;
				}
				Listening->RetryWait = 0.0;
				auto Connection = std::make_shared<FHttpConnection>(*this, MoveTemp(Socket), Listening->Port, Listening->Router);
				Connections.insert(Connection);
				Connection->Start();
				EnforceCap(Listening->Port, Connection);
				Accept(Listening);
			});
	}

	void FHttpServerIo::FImpl::EnforceCap(uint32 Port, const std::shared_ptr<FHttpConnection>& Newest)
	{
		int32 Open = 0;
		int32 Unchecked = 0;
		std::shared_ptr<FHttpConnection> OldestUnchecked;
		std::shared_ptr<FHttpConnection> Idlest;
		for (const std::shared_ptr<FHttpConnection>& Connection : Connections)
		{
			if (Connection->GetPort() != Port || Connection->GetState() == FHttpConnection::EState::Closed) { continue; }
			++Open;
			if (!Connection->IsChecked())
			{
				++Unchecked;
				if (Connection != Newest && (!OldestUnchecked || Connection->GetOpened() < OldestUnchecked->GetOpened())) { OldestUnchecked = Connection; }
				continue;
			}
			if (Connection->IsIdle() && (!Idlest || Connection->GetIdleSince() < Idlest->GetIdleSince())) { Idlest = Connection; }
		}
		if (Open <= MaxConnectionsPerPort && Unchecked <= MaxUncheckedConnectionsPerPort) { return; }
		// Whoever floods the port with sockets it never gets past the checks loses its oldest
		// one; callers the checks let in keep theirs, bar the one idle the longest when they fill
		// the port themselves. With none of either, the newcomer waits its turn by trying again.
		if (OldestUnchecked) { OldestUnchecked->Close(); }
		else { (Idlest ? Idlest : Newest)->Close(); }
	}

	void FHttpServerIo::FImpl::Sweep()
	{
		const double Now = FPlatformTime::Seconds();
		const std::set<std::shared_ptr<FHttpConnection>> Open = Connections;
		for (const std::shared_ptr<FHttpConnection>& Connection : Open) { Connection->CheckDeadline(Now); }
	}

	void FHttpServerIo::FImpl::LogAcceptFailure(uint32 Port, const FErrorCode& Error)
	{
		++AcceptFailures;
		const double Now = FPlatformTime::Seconds();
		if (Now - LastAcceptLogAt < AcceptFailureLogSeconds) { return; }
		UE_LOG(LogHttpServerModule, Warning, TEXT("Accepting on port %u failed %d time(s): %s"), Port, AcceptFailures, *FString(Error.message()));
		AcceptFailures = 0;
		LastAcceptLogAt = Now;
	}

	FHttpServerIo::FHttpServerIo() : Impl(MakeUnique<FImpl>()) {}

	FHttpServerIo::~FHttpServerIo() = default;

	bool FHttpServerIo::Bind(uint32 Port, const TSharedRef<FHttpRouter>& Router, FString& OutError)
	{
		if (Impl->Listeners.count(Port))
		{
			OutError = TEXT("the port is bound already");
			return false;
		}
		auto Listener = std::make_shared<FImpl::FListener>(Impl->Io, Port, Router);
		const tcp::endpoint Endpoint(asio::ip::address_v4::loopback(), (unsigned short)Port);
		FErrorCode Error;
		Listener->Acceptor.open(Endpoint.protocol(), Error);
		// Lets a restarted server bind again while its closed connections linger in TIME_WAIT;
		// a port another socket listens on still fails.
		if (!Error) { Listener->Acceptor.set_option(tcp::acceptor::reuse_address(true), Error); }
		if (!Error) { Listener->Acceptor.bind(Endpoint, Error); }
		if (!Error) { Listener->Acceptor.listen(asio::socket_base::max_listen_connections, Error); }
		if (Error)
		{
			OutError = FString(Error.message());
			FErrorCode Ignored;
			Listener->Acceptor.close(Ignored);
			return false;
		}
		Impl->Listeners.emplace(Port, MoveTemp(Listener));
		return true;
	}

	void FHttpServerIo::StartAccepting(uint32 Port)
	{
		const auto Found = Impl->Listeners.find(Port);
		if (Found == Impl->Listeners.end() || Found->second->bAccepting) { return; }
		Found->second->bAccepting = true;
		Impl->Accept(Found->second);
	}

	void FHttpServerIo::Close(uint32 Port)
	{
		const auto Found = Impl->Listeners.find(Port);
		if (Found != Impl->Listeners.end())
		{
			FErrorCode Ignored;
			Found->second->Acceptor.close(Ignored);
			Impl->Listeners.erase(Found);
		}
		const std::set<std::shared_ptr<FHttpConnection>> Open = Impl->Connections;
		for (const std::shared_ptr<FHttpConnection>& Connection : Open)
		{
			if (Connection->GetPort() == Port) { Connection->BeginClose(); }
		}
	}

	void FHttpServerIo::Poll()
	{
		if (Impl->bPolling) { return; }
		Impl->bPolling = true;
		if (Impl->Io.stopped()) { Impl->Io.restart(); }
		for (int32 Count = 0; Count < MaxHandlersPerPoll && Impl->Io.poll_one() > 0; ++Count) {}
		Impl->Sweep();
		const double Now = FPlatformTime::Seconds();
		for (const auto& Entry : Impl->Listeners)
		{
			if (Entry.second->bAccepting && !Entry.second->bAcceptArmed && Now >= Entry.second->RetryAt) { Impl->Accept(Entry.second); }
		}
		Impl->bPolling = false;
	}

	bool FHttpServerIo::IsPolling() const
	{
		return Impl->bPolling;
	}

	bool FHttpServerIo::WaitForWork(double Seconds)
	{
		if (Impl->bPolling) { return false; }
		Impl->bPolling = true;
		if (Impl->Io.stopped()) { Impl->Io.restart(); }
		Impl->Io.run_one_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(Seconds)));
		Impl->bPolling = false;
		return true;
	}

	void FHttpServerIo::Wake()
	{
		asio::post(Impl->Io, []() {});
	}

	void FHttpServerIo::Drain(double TimeoutSeconds)
	{
		const auto AnyClosing = [this]()
		{
			for (const std::shared_ptr<FHttpConnection>& Connection : Impl->Connections)
			{
				if (Connection->IsClosing()) { return true; }
			}
			return false;
		};
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(TimeoutSeconds));
		while (AnyClosing() && std::chrono::steady_clock::now() < Deadline)
		{
			Poll();
			if (AnyClosing()) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
		}
		const std::set<std::shared_ptr<FHttpConnection>> Open = Impl->Connections;
		for (const std::shared_ptr<FHttpConnection>& Connection : Open)
		{
			if (Connection->IsClosing())
			{
				UE_LOG(LogHttpServerModule, Warning, TEXT("A connection on port %u was closed before its reply was written"), Connection->GetPort());
				Connection->Close();
			}
		}
		// Runs the handlers of the sockets just closed, so they release their connections.
		Poll();
	}

	int32 FHttpServerIo::NumConnections(uint32 Port) const
	{
		int32 Count = 0;
		for (const std::shared_ptr<FHttpConnection>& Connection : Impl->Connections)
		{
			if (Connection->GetPort() == Port && Connection->GetState() != FHttpConnection::EState::Closed) { ++Count; }
		}
		return Count;
	}
}
