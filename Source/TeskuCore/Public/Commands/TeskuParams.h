// FTeskuParams: typed readers of a command's parameter object, each with a default.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

struct TESKUCORE_API FTeskuParams
{
	/** True when the field is present and not JSON null. */
	static bool Has(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name);
	/** The field as text (numbers and booleans read as their text); Default otherwise. */
	static FString Str(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name, const FString& Default);
	/** The field as a boolean; any text converts ("true", "yes", "on", "1" are true). */
	static bool Bool(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name, bool Default);
	/** The field's number rounded half up (2.5 gives 3, -2.5 gives -2), held to int32's range. */
	static int32 Int(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name, int32 Default);
	/** The field's number as it is. */
	static double Num(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name, double Default);
	/** The field's object, shared; null when absent or not an object. */
	static TSharedPtr<FJsonObject> Obj(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name);
	/** The elements that read as text, up to the first that does not; empty when absent. */
	static TArray<FString> Strings(const TSharedPtr<FJsonObject>& Params, const TCHAR* Name);

	FTeskuParams& operator=(const FTeskuParams&) { return *this; }
	FTeskuParams& operator=(FTeskuParams&&) { return *this; }
};
