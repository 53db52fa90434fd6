/*
 * Gives tests two counters and one transport switch of the HTTP module; the counters check
 * IsAvailable first, because Get would load a module that is absent.
 */
#include "Testing/HttpTesting.h"

#include "HttpManager.h"
#include "HttpManagerCore.h"
#include "HttpModule.h"
#include "HttpThread.h"

int32 UE::Testing::NumActiveHttpRequests()
{
	return FHttpModule::IsAvailable() ? FHttpModule::Get().GetHttpManager().GetNumRequests() : 0;
}

int32 UE::Testing::NumHttpTransfersInFlight()
{
	return FHttpModule::IsAvailable() ? FHttpModule::Get().GetHttpManager().GetCore()->NumTransfersInFlight() : 0;
}

void UE::Testing::SetSendOnceOnFreshConnection(bool bFresh)
{
	UE::Http::Private::SendOnceOnFreshConnection().store(bFresh);
}
