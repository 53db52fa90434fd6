// Address helpers of the service client: which addresses may receive the key, and how an
// address is shown in messages.
#pragma once

#include "CoreMinimal.h"

namespace UE::Tesku::Http
{
	/** The scheme, host and port of an absolute http or https address. */
	struct FOrigin
	{
		FString Scheme;
		FString Host;
		int32 Port = 0;

		bool operator==(const FOrigin& Other) const
		{
			return Scheme.Equals(Other.Scheme, ESearchCase::CaseSensitive) && Host.Equals(Other.Host, ESearchCase::CaseSensitive) && Port == Other.Port;
		}
	};

	/** The origin of an address; false for anything that is not a plain absolute http or https
	 *  address (a user part, blanks, backslashes or control characters count as not plain). */
	bool ParseOrigin(const FString& Url, FOrigin& OutOrigin);
	/** localhost, 127.0.0.0/8 or ::1. */
	bool IsLoopbackHost(const FString& Host);
	/** The address without its query and fragment: presigned addresses carry credentials there. */
	FString ForMessage(const FString& Url);
}
