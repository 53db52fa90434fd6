/*
 * Turns a WAV file into a USoundWave that carries its channels, sample rate and duration.
 * FactoryCreateFile checks the size, loads the bytes and passes them to FactoryCreateBinary, which
 * parses them and creates or updates the wave. Both clear LastError first and fill it when they
 * refuse the input, so it describes the latest call.
 */
#include "Factories/SoundFactory.h"

#include "Audio/WaveFileReader.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Sound/SoundWave.h"
#include "UObject/PropertyTable.h"

DEFINE_LOG_CATEGORY_STATIC(LogSoundFactory, Log, All);

IMPLEMENT_CLASS(USoundFactory)

namespace Tesku::Private::SoundFactory
{
	// Shared by both constructors, so a factory has the same settings whichever one made it.
	void Describe(USoundFactory& Factory)
	{
		Factory.SupportedClass = USoundWave::StaticClass();
		Factory.bCreateNew = false;
		Factory.bEditorImport = true;
		Factory.Formats = {TEXT("wav;Sound")};
	}
}

USoundFactory::USoundFactory()
{
	Tesku::Private::SoundFactory::Describe(*this);
}

USoundFactory::USoundFactory(const FObjectInitializer& ObjectInitializer) : UFactory(ObjectInitializer)
{
	Tesku::Private::SoundFactory::Describe(*this);
}

UObject* USoundFactory::FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR*,
	FFeedbackContext*, bool& bOutOperationCanceled)
{
	bOutOperationCanceled = false;
	LastError.Reset();
	const int64 Size = IFileManager::Get().FileSize(*Filename);
	// Tested before loading, so an oversized file never takes up memory.
	if (Size > MaxImportFileBytes)
	{
		LastError = FString::Printf(TEXT("%s is %lld bytes; waves over %lld bytes are not imported."), *Filename, (long long)Size, (long long)MaxImportFileBytes);
		UE_LOG(LogSoundFactory, Error, TEXT("%s"), *LastError);
		return nullptr;
	}
	TArray<uint8> Bytes;
	// A negative size means that the file was not found.
	if (Size < 0 || !FFileHelper::LoadFileToArray(Bytes, *Filename))
	{
		LastError = FString::Printf(TEXT("%s cannot be read."), *Filename);
		UE_LOG(LogSoundFactory, Error, TEXT("%s"), *LastError);
		return nullptr;
	}
	return FactoryCreateBinary(InClass, InParent, InName, Flags, Bytes, Filename);
}

UObject* USoundFactory::FactoryCreateBinary(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const TArray<uint8>& Bytes,
	const FString& SourceFilename)
{
	LastError.Reset();
	const FString Named = SourceFilename.IsEmpty() ? InName.ToString() : SourceFilename;
	// Repeated here because callers may pass bytes directly, without going through
	// FactoryCreateFile.
	if (Bytes.Num() > MaxImportFileBytes)
	{
		LastError = FString::Printf(TEXT("%s is over %lld bytes; it is not imported."), *Named, (long long)MaxImportFileBytes);
		UE_LOG(LogSoundFactory, Error, TEXT("%s"), *LastError);
		return nullptr;
	}
	const TValueOrError<Tesku::AudioEditor::FWaveFileInfo, FString> Read = Tesku::AudioEditor::ReadWaveFileInfo(Bytes);
	// Parsing ends before any wave is looked up, so a bad file leaves an existing asset as it was.
	if (Read.HasError())
	{
		LastError = FString::Printf(TEXT("%s cannot be imported: %s."), *Named, *Read.GetError());
		UE_LOG(LogSoundFactory, Error, TEXT("%s"), *LastError);
		return nullptr;
	}
	const Tesku::AudioEditor::FWaveFileInfo& Info = Read.GetValue();
	// A null or unrelated class falls back to USoundWave; the choice matters only when a new wave
	// is created.
	UClass* Class = InClass && InClass->IsChildOf(USoundWave::StaticClass()) ? InClass : USoundWave::StaticClass();
	// A re-import keeps the wave, so what plays it plays the new file.
	USoundWave* Wave = FindObject<USoundWave>(InParent, *InName.ToString());
	// Modify must come before the fields change, so that undo records the old values.
	if (Wave) { Wave->Modify(); }
	else { Wave = NewObject<USoundWave>(InParent, Class, InName, Flags); }
	if (!Wave) { return nullptr; }
	Wave->NumChannels = Info.NumChannels;
	Wave->SampleRate = Info.SampleRate;
	Wave->Duration = float(Info.GetDuration());
	Wave->MarkPackageDirty();
	return Wave;
}
