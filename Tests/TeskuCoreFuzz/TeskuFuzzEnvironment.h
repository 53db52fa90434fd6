// What the core module's fuzzers share: a private home for settings, documents and the project,
// a service address on this computer that refuses connections, and input helpers.
#pragma once

#include "CoreMinimal.h"

#include <cstddef>
#include <cstdint>

class FJsonObject;
class FJsonValue;

namespace TeskuFuzz
{
	/** Once per process: the private folders (removed at exit), the variables and the config system. */
	void SetUpEnvironment();

	/** The bytes as UTF-8 text. */
	FString Utf8Text(const uint8_t* Data, size_t Size);

	/** The text as a JSON object; null when it is none. */
	TSharedPtr<FJsonObject> ParseObject(const FString& Text);
	/** The value written condensed. */
	FString Condensed(const TSharedPtr<FJsonValue>& Value);
	FString Condensed(const TSharedPtr<FJsonObject>& Object);

	/**
	 * Whether a key or a text anywhere in the tree names something that could take the fuzzer
	 * outside its home: the configure command, a folder setting or the service address. Inputs that
	 * do are not run, so a fuzzer never writes outside its folders or reaches another computer.
	 */
	bool NamesAnEscape(const TSharedPtr<FJsonValue>& Value);

	/** Replaces the file with the bytes (a plain write: the engine's writer syncs to disk, which
	 *  would slow every run down); false when it cannot. */
	bool WriteFile(const FString& Path, const uint8_t* Data, size_t Size);

	/** Stops the process with the message and the input's text: a fault the fuzzer found. */
	[[noreturn]] void Fail(const char* What, const FString& Detail);
}
