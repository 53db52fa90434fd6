/*
 * Formats an address; with a port, IPv6 gets brackets: "::1" and 80 give "[::1]:80".
 */
#include "IPAddress.h"

FString FInternetAddr::ToString(bool bAppendPort) const
{
	if (!bAppendPort) { return Ip; }
	const bool bIpv6 = Ip.Contains(TEXT(":"));
	return bIpv6 ? FString::Printf(TEXT("[%s]:%u"), *Ip, Port) : FString::Printf(TEXT("%s:%u"), *Ip, Port);
}
