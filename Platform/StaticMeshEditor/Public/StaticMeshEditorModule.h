// IStaticMeshEditorModule: the Static Mesh editor's module ("StaticMeshEditor") and its event
// raised each time an editor opens.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class IStaticMeshEditor;

class STATICMESHEDITOR_API IStaticMeshEditorModule : public IModuleInterface
{
public:
	using FOnStaticMeshEditorOpened = TMulticastDelegate<void(TWeakPtr<IStaticMeshEditor>)>;

	/** Raised once an editor is made, before it registers its tab spawners. */
	FOnStaticMeshEditorOpened& OnStaticMeshEditorOpened();

private:
	FOnStaticMeshEditorOpened OpenedEvent;
};
