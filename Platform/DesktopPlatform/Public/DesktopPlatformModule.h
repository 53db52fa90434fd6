// FDesktopPlatformModule: the "DesktopPlatform" module, which hands out the desktop platform.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class IDesktopPlatform;

class DESKTOPPLATFORM_API FDesktopPlatformModule : public IModuleInterface
{
public:
	void StartupModule() override;
	void ShutdownModule() override;

	/** The desktop platform (loading the module when needed); null where there is no desktop. */
	static IDesktopPlatform* Get();
	static IDesktopPlatform* TryGet();

private:
	TUniquePtr<IDesktopPlatform> DesktopPlatform;
};
