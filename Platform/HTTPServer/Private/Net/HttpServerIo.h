// FHttpServerIo: the listening sockets and connections of every port, on one I/O context that the
// module polls from the core ticker. The socket library stays inside its source file.
#pragma once

#include "CoreMinimal.h"

namespace UE::HttpServer::Private
{
	class FHttpRouter;

	class FHttpServerIo
	{
	public:
		FHttpServerIo();
		~FHttpServerIo();
		FHttpServerIo(const FHttpServerIo&) = delete;
		FHttpServerIo& operator=(const FHttpServerIo&) = delete;

		/** Binds and listens on 127.0.0.1:Port. The router is held weakly: once it is gone the
		 *  port's requests are refused. */
		bool Bind(uint32 Port, const TSharedRef<FHttpRouter>& Router, FString& OutError);
		/** Starts taking connections on a bound port. */
		void StartAccepting(uint32 Port);
		/** Closes the port's socket; each of its connections closes once the reply it was handed is
		 *  written, idle and waiting ones at once. */
		void Close(uint32 Port);

		/** Runs the socket work that is ready, a bounded amount per call. A nested call (from a
		 *  handler that ticks again) does nothing. */
		void Poll();
		bool IsPolling() const;
		/** Game thread, between passes: blocks until socket work is ready, a Wake or the time, and
		 *  runs the first ready handler. False, at once, inside a poll (a handler waiting). */
		bool WaitForWork(double Seconds);
		/** Any thread: ends the current or the next WaitForWork. */
		void Wake();
		/** Polls until no connection is closing or the time is up, then closes what is left. */
		void Drain(double TimeoutSeconds);

		/** Open connections of the port, closing ones included. */
		int32 NumConnections(uint32 Port) const;

		/** The sockets' side, inside the source file. */
		struct FImpl;

	private:
		TUniquePtr<FImpl> Impl;
	};
}
