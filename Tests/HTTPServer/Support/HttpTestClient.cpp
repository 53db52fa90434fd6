#include "Support/HttpTestClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
	sockaddr_in Loopback(uint16_t Port)
	{
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons(Port);
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		return Address;
	}

	bool EqualsNoCase(const std::string& A, const std::string& B)
	{
		return A.size() == B.size() && strncasecmp(A.data(), B.data(), A.size()) == 0;
	}

	// The kernel's range for outgoing connections' ports: a port outside it is never taken by a
	// client of this or another process, nor held by the TIME-WAIT entries their closes leave.
	std::pair<int, int> ClientPortRange()
	{
		int Low = 32768;
		int High = 60999;
		std::ifstream Range("/proc/sys/net/ipv4/ip_local_port_range");
		Range >> Low >> High;
		return {Low, High};
	}

	// Ports below this are left to the programs people run by hand (the servers' own default among them).
	constexpr int LowestTestPort = 10000;

	// Binds as the servers under test do (address reuse on), so a port that only has TIME-WAIT
	// entries of finished connections counts as free, as it is for them.
	int BindLoopback(uint16_t Port)
	{
		const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
		if (Socket < 0) { return -1; }
		const int One = 1;
		::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
		const sockaddr_in Address = Loopback(Port);
		if (::bind(Socket, (const sockaddr*)&Address, sizeof(Address)) != 0)
		{
			::close(Socket);
			return -1;
		}
		return Socket;
	}

	bool CanBind(uint16_t Port)
	{
		const int Socket = BindLoopback(Port);
		if (Socket < 0) { return false; }
		::close(Socket);
		return true;
	}

	// A port found free is free only until someone binds it, and test binaries of this and other
	// checkouts pick ports side by side: each port handed out is first claimed under a name of
	// the abstract socket namespace, which one process at a time can hold and the kernel lets go
	// of when the process ends. A claim is kept while the process lives (the newest few hundred),
	// so no other test program picks a port this one may still be about to bind.
	constexpr size_t MostClaims = 512;
	std::mutex ClaimsLock;
	std::vector<int> Claims;

	int ClaimPort(uint16_t Port)
	{
		const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (Socket < 0) { return -1; }
		sockaddr_un Address{};
		Address.sun_family = AF_UNIX;
		const std::string Name = "tesku-test-port-" + std::to_string(Port);
		std::memcpy(Address.sun_path + 1, Name.data(), Name.size());
		const socklen_t Length = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + Name.size());
		if (::bind(Socket, (const sockaddr*)&Address, Length) != 0)
		{
			::close(Socket);
			return -1;
		}
		return Socket;
	}

	/** Claims the run of ports for this process; false (claiming nothing) when another holds one. */
	bool ClaimRun(int Base, int Count)
	{
		std::vector<int> Made;
		for (int Offset = 0; Offset < Count; ++Offset)
		{
			const int Claim = ClaimPort((uint16_t)(Base + Offset));
			if (Claim < 0)
			{
				for (const int Each : Made) { ::close(Each); }
				return false;
			}
			Made.push_back(Claim);
		}
		std::lock_guard<std::mutex> Guard(ClaimsLock);
		Claims.insert(Claims.end(), Made.begin(), Made.end());
		while (Claims.size() > MostClaims)
		{
			::close(Claims.front());
			Claims.erase(Claims.begin());
		}
		return true;
	}

	std::string Trim(const std::string& Text)
	{
		const size_t Start = Text.find_first_not_of(" \t");
		if (Start == std::string::npos) { return std::string(); }
		return Text.substr(Start, Text.find_last_not_of(" \t") - Start + 1);
	}
}

std::string FTestResponse::Header(const std::string& Name) const
{
	for (const auto& [Key, Value] : Headers) { if (EqualsNoCase(Key, Name)) { return Value; } }
	return std::string();
}

int FTestResponse::CountHeader(const std::string& Name) const
{
	int Count = 0;
	for (const auto& Entry : Headers) { if (EqualsNoCase(Entry.first, Name)) { ++Count; } }
	return Count;
}

FTestClient::FTestClient(uint16_t Port)
{
	Socket = ::socket(AF_INET, SOCK_STREAM, 0);
	if (Socket < 0) { return; }
	const sockaddr_in Address = Loopback(Port);
	// On loopback the handshake completes in the kernel, before the server accepts.
	if (::connect(Socket, (const sockaddr*)&Address, sizeof(Address)) != 0)
	{
		::close(Socket);
		Socket = -1;
		return;
	}
	const int One = 1;
	::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
	::fcntl(Socket, F_SETFL, ::fcntl(Socket, F_GETFL) | O_NONBLOCK);
}

FTestClient::~FTestClient()
{
	Close();
}

void FTestClient::Send(std::string Bytes)
{
	Outbox += Bytes;
	Pump();
}

void FTestClient::Pump()
{
	if (Socket < 0) { return; }
	while (!Outbox.empty() && !bPeerClosed)
	{
		const ssize_t Sent = ::send(Socket, Outbox.data(), Outbox.size(), MSG_NOSIGNAL);
		if (Sent > 0) { Outbox.erase(0, (size_t)Sent); continue; }
		if (Sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) { break; }
		bPeerClosed = true;
	}
	char Chunk[65536];
	for (;;)
	{
		const ssize_t Read = ::recv(Socket, Chunk, sizeof(Chunk), 0);
		if (Read > 0) { Inbox.append(Chunk, (size_t)Read); continue; }
		if (Read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) { break; }
		bPeerClosed = true;
		break;
	}
}

void FTestClient::WaitAndPump(int TimeoutMs)
{
	if (Socket < 0) { return; }
	pollfd Entry{};
	Entry.fd = Socket;
	Entry.events = (short)(POLLIN | (Outbox.empty() ? 0 : POLLOUT));
	::poll(&Entry, 1, TimeoutMs);
	Pump();
}

std::optional<FTestResponse> FTestClient::TakeResponse()
{
	const size_t HeaderEnd = Inbox.find("\r\n\r\n");
	if (HeaderEnd == std::string::npos) { return std::nullopt; }

	FTestResponse Response;
	size_t LineStart = 0;
	size_t LineEnd = Inbox.find("\r\n");
	const std::string StatusLine = Inbox.substr(0, LineEnd);
	const size_t FirstSpace = StatusLine.find(' ');
	if (FirstSpace == std::string::npos) { return std::nullopt; }
	Response.Status = std::atoi(StatusLine.c_str() + FirstSpace + 1);
	LineStart = LineEnd + 2;
	while (LineStart < HeaderEnd)
	{
		LineEnd = Inbox.find("\r\n", LineStart);
		const std::string Line = Inbox.substr(LineStart, LineEnd - LineStart);
		const size_t Colon = Line.find(':');
		if (Colon != std::string::npos) { Response.Headers.emplace_back(Line.substr(0, Colon), Trim(Line.substr(Colon + 1))); }
		LineStart = LineEnd + 2;
	}

	size_t BodyLength = 0;
	const std::string Length = Response.Header("Content-Length");
	if (!Length.empty()) { BodyLength = (size_t)std::stoull(Length); }
	const size_t BodyStart = HeaderEnd + 4;
	if (Inbox.size() < BodyStart + BodyLength) { return std::nullopt; }
	Response.Body = Inbox.substr(BodyStart, BodyLength);
	Inbox.erase(0, BodyStart + BodyLength);
	return Response;
}

void FTestClient::Close()
{
	if (Socket >= 0) { ::close(Socket); }
	Socket = -1;
}

std::string MakeRequest(const std::string& Verb, const std::string& Target, const std::vector<std::string>& ExtraHeaders, const std::string& Body)
{
	std::string Text = Verb + " " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
	for (const std::string& Header : ExtraHeaders) { Text += Header + "\r\n"; }
	if (!Body.empty()) { Text += "Content-Length: " + std::to_string(Body.size()) + "\r\n"; }
	Text += "\r\n";
	Text += Body;
	return Text;
}

uint16_t FindFreePorts(int Count)
{
	if (Count < 1) { return 0; }
	const auto [ClientLow, ClientHigh] = ClientPortRange();
	// Runs that fit below the client range, then above it; parallel suites pick at random.
	const int BelowFirst = LowestTestPort;
	const int BelowLast = ClientLow - Count;
	const int AboveFirst = std::max(ClientHigh + 1, LowestTestPort);
	const int AboveLast = 65535 - Count + 1;
	const int BelowSize = std::max(BelowLast - BelowFirst + 1, 0);
	const int AboveSize = std::max(AboveLast - AboveFirst + 1, 0);
	if (BelowSize + AboveSize == 0) { return 0; }

	static std::mutex RandomLock;
	static std::mt19937 Random(std::random_device{}());
	for (int Attempt = 0; Attempt < 500; ++Attempt)
	{
		int Pick;
		{
			std::lock_guard<std::mutex> Guard(RandomLock);
			Pick = std::uniform_int_distribution<int>(0, BelowSize + AboveSize - 1)(Random);
		}
		const int Base = Pick < BelowSize ? BelowFirst + Pick : AboveFirst + (Pick - BelowSize);
		if (!ClaimRun(Base, Count)) { continue; }
		bool bAllFree = true;
		for (int Offset = 0; Offset < Count && bAllFree; ++Offset) { bAllFree = CanBind((uint16_t)(Base + Offset)); }
		if (bAllFree) { return (uint16_t)Base; }
	}
	return 0;
}

uint16_t FindFreePort()
{
	return FindFreePorts(1);
}

FPortHolder::FPortHolder(uint16_t Port)
{
	Socket = BindLoopback(Port);
	if (Socket >= 0 && ::listen(Socket, 4) != 0)
	{
		::close(Socket);
		Socket = -1;
	}
}

FPortHolder::~FPortHolder()
{
	if (Socket >= 0) { ::close(Socket); }
}

// <sys/socket.h> defines PF_MAX, also one of the engine's pixel formats: sources after this one in a
// unity batch need the name.
#undef PF_MAX
