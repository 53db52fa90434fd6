// FTeskuSettingDef: one panel setting that agents and panels may read and change by name — its
// type, labels, range or allowed values, and the functions that read and write the live value.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class FJsonValue;

struct TESKUCORE_API FTeskuSettingDef
{
	/** What writing a value answers: nothing, or why it could not be kept. */
	using FSetResult = TValueOrError<void, FTeskuError>;

	/** The key, lower-case snake_case; unique in the table without regard to case. */
	FString Name;
	/** "boolean", "int", "float", "enum" or "string" (any letter case). */
	FString Type;
	FString Label;
	FString Description;
	/** "generate", "import" or "interface". */
	FString Group;
	/** The accepted range of "int" and "float" settings, both ends included; 0 when not set. */
	double Min = 0.0;
	double Max = 0.0;
	/** The allowed values of an "enum", asked afresh at every use. */
	TFunction<TArray<FString>()> Choices;
	/** Reads the live value. */
	TFunction<TSharedPtr<FJsonValue>()> Get;
	/** Writes a value that Coerce accepted and saves it; an error when it could not be saved, in
	 *  which case the live value is left as it was. */
	TFunction<FSetResult(const TSharedPtr<FJsonValue>&)> Set;
};
