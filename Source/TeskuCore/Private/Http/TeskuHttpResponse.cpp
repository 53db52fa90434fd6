/*
 * Gives access to a finished answer's body as text and to its headers by name, ignoring case.
 */
#include "Http/TeskuHttpResponse.h"

#include <string>

FString FTeskuHttpResponse::BodyAsString() const
{
	int32 Length = Body.Num();
	// One trailing zero byte is dropped, so it does not end up in the text.
	if (Length > 0 && Body[Length - 1] == 0) { --Length; }
	if (Length <= 0) { return FString(); }
	return FString(std::string(reinterpret_cast<const char*>(Body.GetData()), (size_t)Length));
}

// A missing header and an empty one both give an empty string.
FString FTeskuHttpResponse::Header(const FString& Name) const
{
	for (const TPair<FString, FString>& Entry : Headers)
	{
		if (Entry.Key.Equals(Name, ESearchCase::IgnoreCase)) { return Entry.Value; }
	}
	return FString();
}
