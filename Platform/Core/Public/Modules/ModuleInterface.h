// IModuleInterface: what the module manager calls on a module object.
#pragma once

#include "HAL/Platform.h"

// Gives module objects a set of hooks that do nothing unless overridden, so a module supplies only
// those it needs. The two default classes serve modules without start-up code and differ only in
// IsGameModule.
class IModuleInterface
{
public:
	virtual ~IModuleInterface() = default;
	virtual void StartupModule() {}
	virtual void PreUnloadCallback() {}
	virtual void PostLoadCallback() {}
	virtual void ShutdownModule() {}
	virtual bool SupportsDynamicReloading() { return true; }
	virtual bool SupportsAutomaticShutdown() { return true; }
	virtual bool IsGameModule() const { return false; }
};

class FDefaultModuleImpl : public IModuleInterface
{
};

class FDefaultGameModuleImpl : public FDefaultModuleImpl
{
public:
	bool IsGameModule() const override { return true; }
};
