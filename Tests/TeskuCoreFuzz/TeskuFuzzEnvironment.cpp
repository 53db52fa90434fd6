/*
 * Gives a fuzzer's process a temporary home of its own, points the environment and the project
 * folder at it, and converts and screens the inputs. The setup has to run before code that reads
 * those variables. The path of the home doubles as the mark that the setup is done, and the
 * cleanup at exit reads it again. The JSON helpers work as a chain: bytes become text, text
 * becomes an object, and the object can be screened for risky names or written back as text to
 * compare.
 */
#include "TeskuFuzzEnvironment.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonSerializer.h"
#include "Testing/ConfigTesting.h"
#include "Testing/PathsTesting.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace TeskuFuzz
{
	namespace
	{
		std::filesystem::path GFuzzHome;

		void RemoveFuzzHome()
		{
			// With an error code the removal reports a failure without throwing; an exception that
			// leaves an exit handler would terminate the process.
			std::error_code Ignored;
			std::filesystem::remove_all(GFuzzHome, Ignored);
		}
	}

	void SetUpEnvironment()
	{
		if (!GFuzzHome.empty()) { return; }
		// mkdtemp writes the chosen name over the six X characters, so the template must be a
		// writable string.
		std::string Template = (std::filesystem::temp_directory_path() / "tesku-fuzz-XXXXXX").string();
		const char* Made = mkdtemp(Template.data());
		if (!Made) { std::fprintf(stderr, "cannot make the fuzz home\n"); std::exit(1); }
		GFuzzHome = Made;
		std::atexit(RemoveFuzzHome);
		for (const char* Folder : {"config", "documents", "project"}) { std::filesystem::create_directories(GFuzzHome / Folder); }
		setenv("XDG_CONFIG_HOME", (GFuzzHome / "config").c_str(), 1);
		setenv("XDG_DOCUMENTS_DIR", (GFuzzHome / "documents").c_str(), 1);
		setenv("TESKU_TEST_HOME", GFuzzHome.c_str(), 1);
		setenv("TESKU_TESTS", "1", 1);
		// Port 9 on this computer refuses at once: nothing a fuzzer sends leaves the machine.
		setenv("TESKU_API_ENDPOINT", "http://127.0.0.1:9/api/public/v1", 1);
		// Clears what the shell may have passed on, so that a developer's own key, folders or port
		// do not reach the run.
		for (const char* Name : {"TESKU_API_KEY", "TESKU_API_REQUESTS_PER_MINUTE", "TESKU_CACHE_DIR", "TESKU_DOWNLOADS_DIR",
				 "TESKU_MCP_PORT", "TESKU_MCP_TOKEN"})
		{
			unsetenv(Name);
		}
		UE::Testing::SetProjectDir(FString((GFuzzHome / "project").string()));
		UE::Testing::ResetConfigSystem();
	}

	FString Utf8Text(const uint8_t* Data, size_t Size)
	{
		// The input has no closing zero, so its size marks the end.
		const FUTF8ToTCHAR Wide(reinterpret_cast<const ANSICHAR*>(Data), (int32)Size);
		return FString(Wide.Length(), Wide.Get());
	}

	TSharedPtr<FJsonObject> ParseObject(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		return FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object) ? Object : nullptr;
	}

	FString Condensed(const TSharedPtr<FJsonValue>& Value)
	{
		FString Text;
		const auto Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		return Value.IsValid() && FJsonSerializer::Serialize(Value, FString(), Writer) ? Text : FString(TEXT("<none>"));
	}

	FString Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		return Object.IsValid() ? Condensed(MakeShared<FJsonValueObject>(Object)) : FString(TEXT("<none>"));
	}

	bool NamesAnEscape(const TSharedPtr<FJsonValue>& Value)
	{
		if (!Value.IsValid()) { return false; }
		// Contains ignores case and matches inside words. "DownloadsDir" is caught, and so is a
		// harmless "profile" because of its "file": such an input is merely skipped.
		const auto Risky = [](const FString& Text)
		{
			return Text.Contains(TEXT("configure")) || Text.Contains(TEXT("endpoint")) || Text.Contains(TEXT("dir"))
				|| Text.Contains(TEXT("path")) || Text.Contains(TEXT("file")) || Text.Contains(TEXT("folder"));
		};
		switch (Value->Type)
		{
		case EJson::String: return Risky(Value->AsString());
		case EJson::Array:
			for (const TSharedPtr<FJsonValue>& Element : Value->AsArray()) { if (NamesAnEscape(Element)) { return true; } }
			return false;
		case EJson::Object:
			for (const auto& Pair : Value->AsObject()->Values)
			{
				if (Risky(Pair.Key) || NamesAnEscape(Pair.Value)) { return true; }
			}
			return false;
		default: return false;
		}
	}

	bool WriteFile(const FString& Path, const uint8_t* Data, size_t Size)
	{
		std::ofstream File(TCHAR_TO_UTF8(*Path), std::ios::binary | std::ios::trunc);
		File.write(reinterpret_cast<const char*>(Data), (std::streamsize)Size);
		File.close();
		// Read after the close, the state covers a failed open, write or flush alike.
		return (bool)File;
	}

	// Abort ends the process with a signal, which a fuzzer records as a crash. It skips the exit
	// handlers, so the private home stays on disk.
	void Fail(const char* What, const FString& Detail)
	{
		std::fprintf(stderr, "%s\n%s\n", What, TCHAR_TO_UTF8(*Detail));
		std::abort();
	}
}
