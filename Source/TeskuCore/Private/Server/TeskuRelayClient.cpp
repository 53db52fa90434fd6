#include "Server/TeskuRelayClient.h"

FTeskuRelayClient& FTeskuRelayClient::Get()
{
	static FTeskuRelayClient Client;
	return Client;
}

TValueOrError<void, FTeskuError> FTeskuRelayClient::ApplySettings()
{
	ApplyCount.fetch_add(1);
	return MakeValue();
}

void FTeskuRelayClient::Stop()
{
}
