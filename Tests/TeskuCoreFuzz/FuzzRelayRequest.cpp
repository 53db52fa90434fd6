// Feeds arbitrary long-poll answers to the relay: each request object in "requests" runs as the
// relay runs it, in the remote scope. Every reply must carry a status and an object, and never a
// folder of this computer.
#include "CoreMinimal.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Server/TeskuRelayClient.h"
#include "Testing/EngineLoopTesting.h"
#include "TeskuFuzzEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <thread>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	TeskuFuzz::SetUpEnvironment();
	FTeskuCoreCommands::RegisterAll();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const TSharedPtr<FJsonObject> Answer = TeskuFuzz::ParseObject(TeskuFuzz::Utf8Text(Data, Size));
	const TArray<TSharedPtr<FJsonValue>>* Requests = nullptr;
	if (!Answer.IsValid() || !Answer->TryGetArrayField(TEXT("requests"), Requests) || TeskuFuzz::NamesAnEscape(MakeShared<FJsonValueObject>(Answer)))
	{
		return 0;
	}
	const FString Home = FString(std::getenv("TESKU_TEST_HOME"));
	for (const TSharedPtr<FJsonValue>& Value : *Requests)
	{
		if (!Value.IsValid() || Value->Type != EJson::Object)
		{
			continue;
		}
		// A request that waits for a job blocks its thread while the game thread finishes the job.
		const TSharedPtr<FJsonObject> Request = Value->AsObject();
		std::atomic<bool> bDone{false};
		int32 Status = 0;
		TSharedPtr<FJsonObject> Reply;
		std::thread Runner([&]()
		{
			Reply = FTeskuRelayClient::Get().RunRequest(Request, Status);
			bDone.store(true);
		});
		UE::Testing::PumpUntil([&]() { return bDone.load(); }, 3600.0);
		Runner.join();
		if (!Reply.IsValid() || Status < 100 || Status > 599) { TeskuFuzz::Fail("a relayed request got no reply", TeskuFuzz::Condensed(Request)); }
		if (TeskuFuzz::Condensed(Reply).Contains(Home)) { TeskuFuzz::Fail("a reply to a remote caller names a local folder", TeskuFuzz::Condensed(Reply)); }
	}
	return 0;
}
