// FReimportManager and FReimportHandler: "Reimport" of an asset from its source file. Handlers
// register themselves when they are made and leave when they go; the manager asks them in order
// of priority (highest first) and hands the object to the first that can reimport it.
#pragma once

#include "CoreMinimal.h"

class UObject;

namespace EReimportResult
{
	enum Type
	{
		Failed,
		Succeeded,
		Cancelled,
	};
}

class UNREALED_API FReimportHandler
{
public:
	FReimportHandler();
	virtual ~FReimportHandler();
	FReimportHandler(const FReimportHandler&) = delete;
	FReimportHandler& operator=(const FReimportHandler&) = delete;

	/** Whether this handler can reimport the object, with the source files it would read. */
	virtual bool CanReimport(UObject* Obj, TArray<FString>& OutFilenames) = 0;
	virtual void SetReimportPaths(UObject* Obj, const TArray<FString>& NewReimportPaths) = 0;
	virtual EReimportResult::Type Reimport(UObject* Obj) = 0;
	/** Higher is asked first. */
	virtual int32 GetPriority() const { return 0; }
	virtual void PostReimport(UObject* Obj, bool bSuccess) {}
	bool IsAutomatedReimport() const { return bAutomatedReimport; }
	void SetAutomatedReimport(bool bInAutomated) { bAutomatedReimport = bInAutomated; }

protected:
	bool bAutomatedReimport = false;
};

class UNREALED_API FReimportManager
{
public:
	static FReimportManager* Instance();

	void RegisterHandler(FReimportHandler& InHandler);
	void UnregisterHandler(FReimportHandler& InHandler);
	/** The handlers, highest priority first (equal priorities in registration order). */
	const TArray<FReimportHandler*>& GetHandlers() const;

	/** Whether some handler can reimport the object (with its source files). */
	bool CanReimport(UObject* Obj, TArray<FString>* ReimportSourceFilenames = nullptr) const;
	/**
	 * Reimports through the first handler that can. A preferred file becomes the object's source
	 * first (its source at SourceFileIndex, the first by default). Without a handler, or with a missing source file, it fails. The object's package is
	 * marked dirty on success; a notification tells the user the outcome when asked to.
	 */
	bool Reimport(UObject* Obj, bool bAskForNewFileIfMissing = false, bool bShowNotification = true, FString PreferredReimportFile = TEXT(""),
		FReimportHandler* SpecifiedReimportHandler = nullptr, int32 SourceFileIndex = INDEX_NONE, bool bForceNewFile = false, bool bAutomated = false);
	/** Reimports each; true when all succeeded. */
	bool ReimportMultiple(const TArray<UObject*>& Objects, bool bAskForNewFileIfMissing = false, bool bShowNotification = true);

	/** Before a reimport, and after it with whether it succeeded. */
	TMulticastDelegate<void(UObject*)> OnPreReimport;
	TMulticastDelegate<void(UObject*, bool)> OnPostReimport;

private:
	FReimportHandler* FindHandler(UObject* Obj, TArray<FString>& OutFilenames) const;
	mutable TArray<FReimportHandler*> Handlers;
};
