// FAssetToolsModule: the module that owns the asset tools.
#pragma once

#include "CoreMinimal.h"
#include "IAssetTools.h"
#include "Modules/ModuleInterface.h"

class ASSETTOOLS_API FAssetToolsModule : public IModuleInterface
{
public:
	IAssetTools& Get() const { return IAssetTools::Get(); }
	static IAssetTools& GetModule() { return IAssetTools::Get(); }
};
