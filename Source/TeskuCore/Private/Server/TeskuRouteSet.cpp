#include "Server/TeskuRouteSet.h"

#include "IHttpRouter.h"
#include "Server/TeskuHttpHost.h"

FTeskuRouteSet::FTeskuRouteSet(TArray<FRoute> InRoutes)
	: Routes(MoveTemp(InRoutes))
{
}

// Only the process-wide servers own route sets, and they go at process exit, when the host may
// already be gone: nothing of the host is touched here.
FTeskuRouteSet::~FTeskuRouteSet() = default;

bool FTeskuRouteSet::Bind()
{
	const TSharedPtr<IHttpRouter> Router = FTeskuHttpHost::Get().GetRouter();
	if (!Router.IsValid()) { return false; }
	if (IsBound()) { return true; }
	if (!BindOn(Router)) { return false; }
	if (!RouterChangedHandle.IsValid())
	{
		RouterChangedHandle = FTeskuHttpHost::Get().OnRouterChanged().AddRaw(this, &FTeskuRouteSet::OnRouterChanged);
	}
	return true;
}

void FTeskuRouteSet::Unbind()
{
	UnbindFromOld();
	if (RouterChangedHandle.IsValid())
	{
		FTeskuHttpHost::Get().OnRouterChanged().Remove(RouterChangedHandle);
		RouterChangedHandle.Reset();
	}
}

bool FTeskuRouteSet::IsBound() const
{
	const TSharedPtr<IHttpRouter> Router = FTeskuHttpHost::Get().GetRouter();
	return Router.IsValid() && Handles.Num() == Routes.Num() && BoundRouter.Pin() == Router;
}

bool FTeskuRouteSet::BindOn(const TSharedPtr<IHttpRouter>& Router)
{
	UnbindFromOld();
	for (const FRoute& Route : Routes)
	{
		FHttpRouteHandle Handle = Router->BindRoute(FHttpPath(Route.Path), Route.Verbs, Route.Handler);
		if (!Handle.IsValid())
		{
			for (const FHttpRouteHandle& Bound : Handles) { Router->UnbindRoute(Bound); }
			Handles.Reset();
			return false;
		}
		Handles.Add(Handle);
	}
	BoundRouter = Router;
	return true;
}

void FTeskuRouteSet::UnbindFromOld()
{
	if (const TSharedPtr<IHttpRouter> Old = BoundRouter.Pin())
	{
		for (const FHttpRouteHandle& Handle : Handles) { Old->UnbindRoute(Handle); }
	}
	Handles.Reset();
	BoundRouter.Reset();
}

void FTeskuRouteSet::OnRouterChanged()
{
	// The host listens on a new router: the routes follow it there.
	const TSharedPtr<IHttpRouter> Router = FTeskuHttpHost::Get().GetRouter();
	if (Router.IsValid() && !IsBound()) { BindOn(Router); }
}
