// FHttpRouter: the routes and preprocessors of one port, and the dispatch of a parsed request.
#pragma once

#include "CoreMinimal.h"
#include "IHttpRouter.h"

namespace UE::HttpServer::Private
{
	class FHttpRouter final : public IHttpRouter
	{
	public:
		FHttpRouteHandle BindRoute(const FHttpPath& HttpPath, const EHttpServerRequestVerbs& HttpVerbs, const FHttpRequestHandler& Handler) override;
		void UnbindRoute(const FHttpRouteHandle& RouteHandle) override;
		FDelegateHandle RegisterRequestPreprocessor(FHttpRequestHandler RequestPreprocessor) override;
		void UnregisterRequestPreprocessor(const FDelegateHandle& RequestPreprocessorHandle) override;
		FDelegateHandle RegisterRequestHeaderPreprocessor(FHttpRequestHandler HeaderPreprocessor) override;
		void UnregisterRequestHeaderPreprocessor(const FDelegateHandle& HeaderPreprocessorHandle) override;
		void SetMaxRequestBodyBytes(int64 MaxBytes) override;
		int64 GetMaxRequestBodyBytes() const override;

		/** Offers a request whose body is not read yet to the header preprocessors; true when one
		 *  took it (it is refused). */
		bool DispatchHeaders(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete) const;

		/** Offers the request to the preprocessors, then to the matching routes; fills PathParams for
		 *  each route tried. True when one of them took it. Routes and preprocessors may be changed
		 *  by the handlers meanwhile; that counts from the next request. */
		bool Dispatch(FHttpServerRequest& Request, const TArray<FString>& PathSegments, const FHttpResultCallback& OnComplete) const;

	private:
		struct FRoute
		{
			FHttpRouteHandle Handle;
			TArray<FString> Segments;
		};
		struct FPreprocessor
		{
			FDelegateHandle Handle;
			FHttpRequestHandler Handler;
		};

		TArray<FRoute> Routes;
		TArray<FPreprocessor> Preprocessors;
		TArray<FPreprocessor> HeaderPreprocessors;
		int64 MaxBodyBytes = 0;
	};
}
