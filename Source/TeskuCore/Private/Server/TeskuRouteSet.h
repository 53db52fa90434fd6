// FTeskuRouteSet: the routes one local server binds on the host's router. It follows the host
// across restarts (a new router gets the routes again), and counts as bound only while its
// routes sit on the router the host listens with, so no server reports routes it does not serve.
#pragma once

#include "CoreMinimal.h"
#include "HttpPath.h"
#include "HttpRequestHandler.h"
#include "HttpRouteHandle.h"
#include "HttpServerConstants.h"

class IHttpRouter;

class FTeskuRouteSet
{
public:
	struct FRoute
	{
		const TCHAR* Path;
		EHttpServerRequestVerbs Verbs;
		FHttpRequestHandler Handler;
	};

	/** The routes, in binding order; called once by the owner. */
	explicit FTeskuRouteSet(TArray<FRoute> InRoutes);
	~FTeskuRouteSet();
	FTeskuRouteSet(const FTeskuRouteSet&) = delete;
	FTeskuRouteSet& operator=(const FTeskuRouteSet&) = delete;

	/** Binds every route on the host's router and follows later restarts; false when the host does
	 *  not listen or a route cannot be bound (then none stays bound). True at once when bound already. */
	bool Bind();
	/** Unbinds from the router that still has them and stops following the host. */
	void Unbind();
	/** True while every route sits on the host's current router. */
	bool IsBound() const;
	/** Handles kept, bound or stale. */
	int32 NumHandles() const { return Handles.Num(); }

private:
	bool BindOn(const TSharedPtr<IHttpRouter>& Router);
	void UnbindFromOld();
	void OnRouterChanged();

	TArray<FRoute> Routes;
	TArray<FHttpRouteHandle> Handles;
	TWeakPtr<IHttpRouter> BoundRouter;
	FDelegateHandle RouterChangedHandle;
};
