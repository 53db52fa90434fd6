// FInternetAddr: the address of a connection's peer, as the HTTP server reports it.
#pragma once

#include "CoreMinimal.h"

/** An IP address and port. */
class HTTPSERVER_API FInternetAddr
{
public:
	FInternetAddr() = default;
	FInternetAddr(const FString& InIp, uint32 InPort) : Ip(InIp), Port(InPort) {}
	virtual ~FInternetAddr() = default;

	/** "127.0.0.1", or "127.0.0.1:53412" with the port; IPv6 addresses get brackets with a port. */
	FString ToString(bool bAppendPort) const;
	uint32 GetPort() const { return Port; }
	bool IsValid() const { return !Ip.IsEmpty(); }

private:
	FString Ip;
	uint32 Port = 0;
};
