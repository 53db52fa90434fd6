// USoundFactory: imports WAV files (integer PCM or float samples) as USoundWave assets with
// their duration, channels and sample rate. A damaged or oversized file gives nothing.
#pragma once

#include "CoreMinimal.h"
#include "Factories/Factory.h"

UCLASS()
class AUDIOEDITOR_API USoundFactory : public UFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundFactory, UFactory, CLASS_None, CASTCLASS_None, TEXT("/Script/AudioEditor"), AUDIOEDITOR_API)

public:
	USoundFactory();
	explicit USoundFactory(const FObjectInitializer& ObjectInitializer);

	UObject* FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
		FFeedbackContext* Warn, bool& bOutOperationCanceled) override;
	/** The wave from a WAV file's bytes; null, with the reason in GetLastError, when they are not one. */
	UObject* FactoryCreateBinary(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const TArray<uint8>& Bytes, const FString& SourceFilename);
	const FString& GetLastError() const { return LastError; }

	/** A file larger than this is refused unread. */
	static constexpr int64 MaxImportFileBytes = 64ll * 1024 * 1024;

private:
	FString LastError;
};
