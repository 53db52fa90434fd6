/*
 * Normalises a slash-separated path by dropping empty segments, so "//a//b/" becomes "/a/b" and
 * "/" stays "/"; input without a leading slash is ignored.
 */
#include "HttpPath.h"

FHttpPath::FHttpPath(const FString& InPath)
{
	if (!InPath.StartsWith(TEXT("/"))) { return; }
	TArray<FString> Tokens;
	InPath.ParseIntoArray(Tokens, TEXT("/"), true);
	Path = TEXT("/") + FString::Join(Tokens, TEXT("/"));
}

bool FHttpPath::IsRoot() const
{
	return Path.Len() == 1;
}

TArray<FString> FHttpPath::GetPathTokens() const
{
	TArray<FString> Tokens;
	Path.ParseIntoArray(Tokens, TEXT("/"), true);
	return Tokens;
}
