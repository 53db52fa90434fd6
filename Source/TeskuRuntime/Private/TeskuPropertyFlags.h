// The runtime module's stored fields: shown in the details view under a "Tesku" category and
// read-only to Blueprints, as the import sets them.
#pragma once

#include "CoreMinimal.h"
#include "UObject/PropertyTable.h"

/** Editable in the details view, read-only to Blueprints. */
inline constexpr EPropertyFlags TeskuEditableField = CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly;
/** Visible but not editable in the details view, read-only to Blueprints. */
inline constexpr EPropertyFlags TeskuVisibleField = CPF_Edit | CPF_EditConst | CPF_BlueprintVisible | CPF_BlueprintReadOnly;

template <typename TBuilder, typename TMember>
UE::CoreUObject::FPropertyBuilder TeskuField(TBuilder& Builder, const TCHAR* Name, TMember Member,
	EPropertyFlags Flags = TeskuEditableField, const TCHAR* Category = TEXT("Tesku"))
{
	return Builder.Property(Name, Member, Flags).Meta(TEXT("Category"), Category);
}
