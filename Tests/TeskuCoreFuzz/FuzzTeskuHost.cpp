// Feeds raw bytes to the local host over a real loopback connection: the HTTP server's parser
// (request lines, headers, chunked bodies, 100-continue, the caps) and then the host's checks and
// its MCP and control routes. "$HOST" and "$TOKEN" in the input stand for the host's address and
// its token, so the fuzzer reaches past the checks. The server must answer with HTTP replies or
// close, and let go of the connection once the client has gone.
#include "CoreMinimal.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuMcpServer.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/HttpServerTesting.h"
#include "TeskuFuzzEnvironment.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
	const FString GFuzzHostToken = TEXT("0123456789abcdef0123456789abcdef");
	int32 GFuzzHostPort = 0;
	/** A reply of the host is small; this much is a server that does not stop sending. */
	constexpr size_t FuzzHostMaxReplyBytes = 16u * 1024u * 1024u;

	sockaddr_in FuzzHostAddress(int32 Port)
	{
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons((uint16)Port);
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		return Address;
	}

	int32 FuzzHostFreePort()
	{
		const int Socket = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address = FuzzHostAddress(0);
		socklen_t Length = sizeof(Address);
		if (Socket < 0 || bind(Socket, (sockaddr*)&Address, sizeof(Address)) != 0 || getsockname(Socket, (sockaddr*)&Address, &Length) != 0)
		{
			TeskuFuzz::Fail("no free port", FString());
		}
		close(Socket);
		return ntohs(Address.sin_port);
	}

	void FuzzHostStart()
	{
		if (FTeskuHttpHost::Get().Start(GFuzzHostPort, GFuzzHostToken).HasError()) { TeskuFuzz::Fail("the host does not start", FString()); }
		FTeskuMcpServer::Get().Start();
		FTeskuControlServer::Get().Start();
	}

	std::string FuzzHostReplace(std::string Bytes, const std::string& From, const std::string& To)
	{
		for (size_t At = Bytes.find(From); At != std::string::npos; At = Bytes.find(From, At + To.size()))
		{
			Bytes.replace(At, From.size(), To);
		}
		return Bytes;
	}

	/** Connects without blocking: the fuzzer's timer signals would cut a blocking connect short. */
	void FuzzHostConnect(int Socket)
	{
		fcntl(Socket, F_SETFL, fcntl(Socket, F_GETFL) | O_NONBLOCK);
		const sockaddr_in Address = FuzzHostAddress(GFuzzHostPort);
		if (connect(Socket, (const sockaddr*)&Address, sizeof(Address)) == 0) { return; }
		if (errno != EINPROGRESS && errno != EINTR) { TeskuFuzz::Fail("cannot connect to the host", FString(strerror(errno))); }
		// The connection is made while this loop runs the host's accepts.
		int Error = 0;
		const bool bDone = UE::Testing::PumpUntil([&]()
		{
			pollfd Poll{Socket, POLLOUT, 0};
			if (poll(&Poll, 1, 0) <= 0) { return false; }
			socklen_t Length = sizeof(Error);
			getsockopt(Socket, SOL_SOCKET, SO_ERROR, &Error, &Length);
			return true;
		}, 20.0);
		if (!bDone || Error != 0) { TeskuFuzz::Fail("cannot connect to the host", FString(bDone ? strerror(Error) : "no answer in 20 s")); }
	}

	/** Sends the bytes, closes the sending side and reads until the server closes. */
	std::string FuzzHostExchange(const std::string& Bytes)
	{
		const int Socket = socket(AF_INET, SOCK_STREAM, 0);
		// The client ends its side first, so each connection leaves its local port in TIME_WAIT for a
		// minute: one source address would run out of ports within minutes. Every address of 127/8
		// is this computer (and the host takes them all), so the connections take turns among 250.
		static uint32 NextSource = 0;
		sockaddr_in Source = FuzzHostAddress(0);
		Source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 256u + (NextSource++ % 250u));
		const int Reuse = 1;
		setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &Reuse, sizeof(Reuse));
		if (Socket < 0 || bind(Socket, (const sockaddr*)&Source, sizeof(Source)) != 0) { TeskuFuzz::Fail("no client socket", FString(strerror(errno))); }
		FuzzHostConnect(Socket);
		size_t Sent = 0;
		bool bShutDown = false;
		bool bClosed = false;
		std::string Received;
		UE::Testing::PumpUntil([&]()
		{
			while (Sent < Bytes.size())
			{
				const ssize_t Count = send(Socket, Bytes.data() + Sent, Bytes.size() - Sent, MSG_NOSIGNAL);
				if (Count <= 0) { break; }
				Sent += (size_t)Count;
			}
			if (Sent == Bytes.size() && !bShutDown)
			{
				shutdown(Socket, SHUT_WR);
				bShutDown = true;
			}
			char Chunk[16384];
			for (;;)
			{
				const ssize_t Count = recv(Socket, Chunk, sizeof(Chunk), 0);
				if (Count > 0) { Received.append(Chunk, (size_t)Count); continue; }
				// A reset after the reply (input the server did not read) ends the exchange too.
				if (Count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) { bClosed = true; }
				break;
			}
			if (Received.size() > FuzzHostMaxReplyBytes) { TeskuFuzz::Fail("the host keeps sending", FString()); }
			return bClosed;
		}, 20.0);
		close(Socket);
		if (!bClosed) { TeskuFuzz::Fail("the host neither answered nor closed within 20 s", FString(Bytes.c_str())); }
		return Received;
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	TeskuFuzz::SetUpEnvironment();
	GFuzzHostPort = FuzzHostFreePort();
	FuzzHostStart();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	std::string Bytes(reinterpret_cast<const char*>(Data), Size);
	Bytes = FuzzHostReplace(Bytes, "$HOST", "127.0.0.1:" + std::to_string(GFuzzHostPort));
	Bytes = FuzzHostReplace(Bytes, "$TOKEN", TCHAR_TO_UTF8(*GFuzzHostToken));
	const std::string Reply = FuzzHostExchange(Bytes);
	if (!Reply.empty() && Reply.rfind("HTTP/1.", 0) != 0)
	{
		TeskuFuzz::Fail("the host answered with something other than HTTP", FString(Reply.substr(0, 200).c_str()));
	}
	if (!UE::Testing::PumpUntil([]() { return UE::Testing::NumHttpConnections((uint32)GFuzzHostPort) == 0; }, 10.0))
	{
		TeskuFuzz::Fail("the host holds a connection its client closed", FString(Bytes.c_str()));
	}
	// Wrong tokens slow the host's answers down more and more; a fresh start forgets them, so
	// every input is answered at full speed.
	if (Reply.find(" 401 ") != std::string::npos)
	{
		FTeskuMcpServer::Get().Stop();
		FTeskuControlServer::Get().Stop();
		FTeskuHttpHost::Get().Stop();
		FuzzHostStart();
	}
	return 0;
}
