// STeskuConnectAgent: the agent connection window's control ids. Nothing in it runs a command, so
// it publishes inputs only.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuUiTables.h"

class STeskuConnectAgent
{
public:
	static const TArray<FString>& UiInputs()
	{
		static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Agent.Client"), TEXT("Agent.Text"), TEXT("Agent.Copy")});
		return Inputs;
	}
};
