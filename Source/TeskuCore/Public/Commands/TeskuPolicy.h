// FTeskuPolicy: what a caller in the remote scope (the relay to the hosted agent endpoint) may run
// and see. The local scope is never restricted here.
#pragma once

#include "CoreMinimal.h"
#include "Commands/TeskuScope.h"
#include "TeskuError.h"

class FJsonObject;
class FJsonValue;

struct TESKUCORE_API FTeskuPolicy
{
	/** Passes in the local scope; in the remote scope applies every remote rule, and may blank a few
	 *  path parameters of the caller's object in place. Refusals are Policy errors "not_allowed_remotely". */
	static TValueOrError<void, FTeskuError> Check(ETeskuScope Scope, FName Command, const TSharedPtr<FJsonObject>& Params);

	/** True for a parameter key that names a path, file, folder, address, endpoint, key, code or command. */
	static bool IsForbiddenKey(const FString& Key);
	/** 1 to 120 characters of ASCII letters, digits, space, '.', '_' and '-', with no "..". */
	static bool IsPlainName(const FString& Text);
	/** True when the text starts at a content mount of the project ("/Game", "/Tesku", "/Engine"),
	 *  which names a package folder, never a folder of this computer. */
	static bool IsContentPath(const FString& Text);
	/** True when the text is an absolute path of this computer: "/..." outside the content mounts and
	 *  script objects, a drive path ("C:/", "C:\"), a network share ("\\host") or a file:// address. */
	static bool IsLocalAbsolutePath(const FString& Text);

	static bool IsLocalOnly(FName Command);
	static bool IsRemoteAllowed(FName Command);
	/** The commands only the local scope may run. */
	static const TSet<FName>& LocalOnlyCommands();
	/** The commands the remote scope may run. */
	static const TSet<FName>& RemoteCommands();

	/** A copy of the result fit for a remote caller: local path keys left out at any depth, and text
	 *  values that are local absolute paths replaced by their file name. Never null; the source is
	 *  not changed. */
	static TSharedPtr<FJsonObject> Redact(const TSharedPtr<FJsonObject>& Object);
	static TSharedPtr<FJsonValue> Redact(const TSharedPtr<FJsonValue>& Value);

private:
	static TValueOrError<void, FTeskuError> CheckRemote(FName Command, const TSharedPtr<FJsonObject>& Params);
	/** The dotted path of the first forbidden key inside the value, or an empty text. */
	static FString FindForbiddenKey(const TSharedPtr<FJsonValue>& Value, const FString& Path);
};
