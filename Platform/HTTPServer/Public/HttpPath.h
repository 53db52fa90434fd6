// FHttpPath: the path of a route or of a request, always starting with "/".
#pragma once

#include "CoreMinimal.h"

/** A route or request path; repeated and trailing slashes are dropped ("/jobs/" is "/jobs"). */
struct HTTPSERVER_API FHttpPath
{
	FHttpPath() = default;
	FHttpPath(const FString& InPath);
	FHttpPath(const TCHAR* InPath) : FHttpPath(FString(InPath)) {}

	/** The normalised path; empty for a path that did not start with "/". */
	const FString& GetPath() const { return Path; }
	/** True for "/". */
	bool IsRoot() const;
	/** True when the path started with "/". */
	bool IsValidPath() const { return !Path.IsEmpty(); }
	/** The non-empty segments between slashes, as written. */
	TArray<FString> GetPathTokens() const;

private:
	FString Path;
};
