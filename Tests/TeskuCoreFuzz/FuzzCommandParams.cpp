// Feeds arbitrary JSON parameters to the command registry's schema check of every registered
// command, and reads each parameter its schema names with every parameter reader. Nothing runs a
// command; the check must answer with reasons or none and never crash.
#include "CoreMinimal.h"
#include "Commands/TeskuCommand.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "TeskuFuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	TeskuFuzz::SetUpEnvironment();
	FTeskuCoreCommands::RegisterAll();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const TSharedPtr<FJsonObject> Params = TeskuFuzz::ParseObject(TeskuFuzz::Utf8Text(Data, Size));
	if (!Params.IsValid())
	{
		return 0;
	}
	const FTeskuCommandRegistry& Registry = FTeskuCommandRegistry::Get();
	for (const FTeskuCommand* Command : Registry.All())
	{
		const TArray<FString> Problems = Registry.Validate(Command->Name, Params);
		for (const FString& Problem : Problems)
		{
			if (Problem.IsEmpty()) { TeskuFuzz::Fail("the schema check gave an empty reason", Command->Name.ToString()); }
		}
	}
	for (const auto& Pair : Params->Values)
	{
		const TCHAR* Name = *Pair.Key;
		FTeskuParams::Has(Params, Name);
		FTeskuParams::Str(Params, Name, FString());
		FTeskuParams::Bool(Params, Name, false);
		FTeskuParams::Int(Params, Name, 0);
		FTeskuParams::Num(Params, Name, 0.0);
		FTeskuParams::Obj(Params, Name);
		FTeskuParams::Strings(Params, Name);
	}
	return 0;
}
