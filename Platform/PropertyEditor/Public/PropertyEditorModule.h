// FPropertyEditorModule: details layouts by class name (registered, replaced, unregistered, and
// read back as a map), and the details views that apply them.
#pragma once

#include "CoreMinimal.h"
#include "IDetailCustomization.h"
#include "IDetailsView.h"
#include "Modules/ModuleInterface.h"

DECLARE_DELEGATE_RetVal(TSharedRef<IDetailCustomization>, FOnGetDetailCustomizationInstance);

/** A class's layout factory and the order it was registered in. */
struct FDetailLayoutCallback
{
	FOnGetDetailCustomizationInstance DetailLayoutDelegate;
	int32 Order = 0;
};

using FCustomDetailLayoutNameMap = TMap<FName, FDetailLayoutCallback>;

class PROPERTYEDITOR_API FPropertyEditorModule : public IModuleInterface
{
public:
	virtual void StartupModule() override {}
	virtual void ShutdownModule() override { ClassNameToDetailLayoutNameMap.Empty(); }

	/** Registers (or replaces) the layout of a class by its name ("StaticMeshActor"). */
	virtual void RegisterCustomClassLayout(FName ClassName, FOnGetDetailCustomizationInstance DetailLayoutDelegate);
	virtual void UnregisterCustomClassLayout(FName ClassName);
	const FCustomDetailLayoutNameMap& GetClassNameToDetailLayoutNameMap() const;
	/** Tells open details views that layouts changed: they build again. */
	void NotifyCustomizationModuleChanged();
	virtual TSharedRef<IDetailsView> CreateDetailView(const FDetailsViewArgs& DetailsViewArgs);
	int32 GetNotifyCount() const { return NotifyCount; }

private:
	FCustomDetailLayoutNameMap ClassNameToDetailLayoutNameMap;
	TArray<TWeakPtr<IDetailsView>> DetailViews;
	int32 NextOrder = 0;
	int32 NotifyCount = 0;
};
