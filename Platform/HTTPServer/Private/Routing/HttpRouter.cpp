/*
 * Keeps one port's routes and preprocessors and offers each request to them until a handler
 * returns true. Header preprocessors run through DispatchHeaders, the others at the start of
 * Dispatch, ahead of the routes. Routes match by prefix, the most specific first, and a handler
 * that returns false passes the request on to the next. The router doesn't call the completion
 * callback itself; it hands it to each handler, and a false result tells the caller that nobody
 * took the request.
 */
#include "Routing/HttpRouter.h"

#include <algorithm>
#include "HttpServerLog.h"
#include "HttpServerRequest.h"

namespace UE::HttpServer::Private
{
	namespace
	{
		bool IsParameter(const FString& Segment)
		{
			// A lone ":" has no name to store a value under, so it counts as a literal.
			return Segment.Len() > 1 && Segment[0] == TEXT(':');
		}

		/** Same shape: literal segments equal, parameters in the same places whatever their names. */
		bool SameShape(const TArray<FString>& A, const TArray<FString>& B)
		{
			if (A.Num() != B.Num()) { return false; }
			for (int32 Index = 0; Index < A.Num(); ++Index)
			{
				// "/jobs/:id" and "/jobs/:name" clash, while "/jobs/:id" and "/jobs/list" can both
				// be bound because Dispatch ranks the literal one first.
				const bool bParamA = IsParameter(A[Index]);
				if (bParamA != IsParameter(B[Index])) { return false; }
				if (!bParamA && !A[Index].Equals(B[Index], ESearchCase::IgnoreCase)) { return false; }
			}
			return true;
		}

		/** Whether the route's segments match the start of the request's; counts its literal segments. */
		bool MatchesPrefix(const TArray<FString>& RouteSegments, const TArray<FString>& PathSegments, int32& OutLiterals)
		{
			// A route may be shorter than the path but not longer, which also keeps the
			// PathSegments index below in range. A route without segments matches every path with
			// zero literals.
			if (RouteSegments.Num() > PathSegments.Num()) { return false; }
			OutLiterals = 0;
			for (int32 Index = 0; Index < RouteSegments.Num(); ++Index)
			{
				if (IsParameter(RouteSegments[Index])) { continue; }
				if (!RouteSegments[Index].Equals(PathSegments[Index], ESearchCase::IgnoreCase)) { return false; }
				++OutLiterals;
			}
			return true;
		}
	}

	FHttpRouteHandle FHttpRouter::BindRoute(const FHttpPath& HttpPath, const EHttpServerRequestVerbs& HttpVerbs, const FHttpRequestHandler& Handler)
	{
		if (!HttpPath.IsValidPath() || HttpVerbs == EHttpServerRequestVerbs::VERB_NONE || !Handler.IsBound())
		{
			UE_LOG(LogHttpServerModule, Warning, TEXT("Route %s not bound: it needs a path starting with /, a verb and a handler"), *HttpPath.GetPath());
			return nullptr;
		}
		const TArray<FString> Segments = HttpPath.GetPathTokens();
		for (const FRoute& Route : Routes)
		{
			// Sharing a single verb is enough to clash; the same shape may be bound again for
			// entirely different verbs.
			if (EnumHasAnyFlags(Route.Handle->Verbs, HttpVerbs) && SameShape(Route.Segments, Segments))
			{
				UE_LOG(LogHttpServerModule, Warning, TEXT("Route %s not bound: %s is bound already for one of its verbs"), *HttpPath.GetPath(), *Route.Handle->Path);
				return nullptr;
			}
		}
		FHttpRouteHandle Handle = MakeShared<FHttpRouteHandleInternal>(HttpPath, HttpVerbs, Handler);
		Routes.Add(FRoute{Handle, Segments});
		return Handle;
	}

	void FHttpRouter::UnbindRoute(const FHttpRouteHandle& RouteHandle)
	{
		// Compares handle identity, not path or verbs, so an unknown or null handle removes
		// nothing.
		Routes.RemoveAll([&RouteHandle](const FRoute& Route) { return Route.Handle == RouteHandle; });
	}

	FDelegateHandle FHttpRouter::RegisterRequestPreprocessor(FHttpRequestHandler RequestPreprocessor)
	{
		FDelegateHandle Handle(FDelegateHandle::GenerateNewHandle);
		Preprocessors.Add(FPreprocessor{Handle, MoveTemp(RequestPreprocessor)});
		return Handle;
	}

	void FHttpRouter::UnregisterRequestPreprocessor(const FDelegateHandle& RequestPreprocessorHandle)
	{
		Preprocessors.RemoveAll([&RequestPreprocessorHandle](const FPreprocessor& Entry) { return Entry.Handle == RequestPreprocessorHandle; });
	}

	FDelegateHandle FHttpRouter::RegisterRequestHeaderPreprocessor(FHttpRequestHandler HeaderPreprocessor)
	{
		FDelegateHandle Handle(FDelegateHandle::GenerateNewHandle);
		HeaderPreprocessors.Add(FPreprocessor{Handle, MoveTemp(HeaderPreprocessor)});
		return Handle;
	}

	void FHttpRouter::UnregisterRequestHeaderPreprocessor(const FDelegateHandle& HeaderPreprocessorHandle)
	{
		HeaderPreprocessors.RemoveAll([&HeaderPreprocessorHandle](const FPreprocessor& Entry) { return Entry.Handle == HeaderPreprocessorHandle; });
	}

	void FHttpRouter::SetMaxRequestBodyBytes(int64 MaxBytes)
	{
		MaxBodyBytes = MaxBytes;
	}

	int64 FHttpRouter::GetMaxRequestBodyBytes() const
	{
		// A port can lower the general limit but not raise it: zero, a negative value or anything
		// above the limit yields the limit itself.
		return MaxBodyBytes > 0 && MaxBodyBytes < MaxRequestBodyBytes ? MaxBodyBytes : MaxRequestBodyBytes;
	}

	bool FHttpRouter::DispatchHeaders(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete) const
	{
		// Iterates over a copy, since a handler may register or unregister header preprocessors
		// while it runs.
		const TArray<FPreprocessor> Checks = HeaderPreprocessors;
		for (const FPreprocessor& Entry : Checks)
		{
			if (Entry.Handler.IsBound() && Entry.Handler.Execute(Request, OnComplete)) { return true; }
		}
		return false;
	}

	bool FHttpRouter::Dispatch(FHttpServerRequest& Request, const TArray<FString>& PathSegments, const FHttpResultCallback& OnComplete) const
	{
		// Copies: a handler may bind, unbind or stop while it runs.
		const TArray<FPreprocessor> PreprocessorsNow = Preprocessors;
		for (const FPreprocessor& Entry : PreprocessorsNow)
		{
			if (Entry.Handler.IsBound() && Entry.Handler.Execute(Request, OnComplete)) { return true; }
		}

		// Holds the route by value, so its shared handle keeps the handler alive even if an
		// earlier handler unbinds that route during this pass.
		struct FCandidate
		{
			FRoute Route;
			int32 Literals = 0;
			int32 Order = 0;
		};
		TArray<FCandidate> Candidates;
		for (int32 Index = 0; Index < Routes.Num(); ++Index)
		{
			const FRoute& Route = Routes[Index];
			int32 Literals = 0;
			if (EnumHasAnyFlags(Route.Handle->Verbs, Request.Verb) && MatchesPrefix(Route.Segments, PathSegments, Literals))
			{
				Candidates.Add(FCandidate{Route, Literals, Index});
			}
		}
		// Longer routes come first, then those with more literals; the stable sort leaves ties in
		// binding order. For "/jobs/list", the route "/jobs/list" (2 segments, 2 literals) is
		// tried before "/jobs/:id" (2, 1), and "/jobs" (1, 1) comes last.
		std::stable_sort(Candidates.begin(), Candidates.end(), [](const FCandidate& A, const FCandidate& B)
		{
			if (A.Route.Segments.Num() != B.Route.Segments.Num()) { return A.Route.Segments.Num() > B.Route.Segments.Num(); }
			return A.Literals > B.Literals;
		});

		for (const FCandidate& Candidate : Candidates)
		{
			// Clears what the previous candidate filled in, so a handler sees only its own route's
			// parameters.
			Request.PathParams.Reset();
			for (int32 Index = 0; Index < Candidate.Route.Segments.Num(); ++Index)
			{
				const FString& Segment = Candidate.Route.Segments[Index];
				// Drops the colon: ":id" against "/jobs/7" stores "7" under "id". MatchesPrefix
				// has already ensured that PathSegments reaches this index.
				if (IsParameter(Segment)) { Request.PathParams.Add(Segment.RightChop(1), PathSegments[Index]); }
			}
			const FHttpRequestHandler& Handler = Candidate.Route.Handle->Handler;
			if (Handler.IsBound() && Handler.Execute(Request, OnComplete)) { return true; }
		}
		// No route took the request, so the caller gets it back without the last candidate's
		// parameters.
		Request.PathParams.Reset();
		return false;
	}
}
