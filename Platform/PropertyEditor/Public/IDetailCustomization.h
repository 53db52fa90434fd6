// IDetailCustomization: changes what a details view shows for a class.
#pragma once

#include "CoreMinimal.h"

class IDetailLayoutBuilder;

class IDetailCustomization : public TSharedFromThis<IDetailCustomization>
{
public:
	virtual ~IDetailCustomization() = default;
	virtual void PendingDelete() {}
	virtual void CustomizeDetails(IDetailLayoutBuilder& DetailBuilder) = 0;
	virtual void CustomizeDetails(const TSharedPtr<IDetailLayoutBuilder>& DetailBuilder) { CustomizeDetails(*DetailBuilder); }
};
