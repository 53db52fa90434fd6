/*
 * Default behaviour for asset factories: plain construction of a class, extension matching against
 * Formats, and a file import that makes nothing unless a subclass overrides it.
 */
#include "Factories/Factory.h"

#include "Misc/Paths.h"
#include "UObject/Class.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_CLASS(UFactory)

UObject* UFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject*, FFeedbackContext*)
{
	// The caller's class wins; with neither class set the result is null.
	UClass* Class = InClass ? InClass : SupportedClass;
	return Class ? StaticConstructObject(Class, InParent, InName, Flags) : nullptr;
}

UObject* UFactory::FactoryCreateFile(UClass*, UObject*, FName, EObjectFlags, const FString&, const TCHAR*, FFeedbackContext*, bool& bOutOperationCanceled)
{
	bOutOperationCanceled = false;
	return nullptr;
}

bool UFactory::FactoryCanImport(const FString& Filename)
{
	const FString Extension = FPaths::GetExtension(Filename);
	for (const FString& Format : Formats)
	{
		FString Ext;
		FString Description;
		// An entry without a semicolon is taken whole as the extension. From "usdz;USD package"
		// Ext is "usdz", which matches Chair.USDZ because case is ignored.
		if (!Format.Split(TEXT(";"), &Ext, &Description)) { Ext = Format; }
		if (Ext.Equals(Extension, ESearchCase::IgnoreCase)) { return true; }
	}
	return false;
}

FString UFactory::GetDefaultNewAssetName() const
{
	return FString(TEXT("New")) + (SupportedClass ? SupportedClass->GetName() : FString(TEXT("Asset")));
}
