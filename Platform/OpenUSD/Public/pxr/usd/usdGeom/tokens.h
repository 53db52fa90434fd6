/*
 * Holds the names and values that geometry prims use, as one struct of tokens reached through the
 * UsdGeomTokens macro. Attribute names such as points sit beside values such as invisible, so the
 * member alone does not tell which of the two it is.
 */
#pragma once

#include "pxr/base/tf/token.h"

PXR_NAMESPACE_OPEN_SCOPE

struct UsdGeomTokens_Type
{
	/* The underscore is needed because default is a C++ keyword; the token's text has none. */
	const TfToken default_{"default"};
	const TfToken render{"render"};
	const TfToken proxy{"proxy"};
	const TfToken guide{"guide"};
	const TfToken inherited{"inherited"};
	const TfToken invisible{"invisible"};
	const TfToken purpose{"purpose"};
	const TfToken visibility{"visibility"};
	const TfToken xformOpOrder{"xformOpOrder"};
	const TfToken extent{"extent"};
	const TfToken points{"points"};
	const TfToken normals{"normals"};
	const TfToken faceVertexCounts{"faceVertexCounts"};
	const TfToken faceVertexIndices{"faceVertexIndices"};
	const TfToken subdivisionScheme{"subdivisionScheme"};
	const TfToken orientation{"orientation"};
	const TfToken doubleSided{"doubleSided"};
	const TfToken upAxis{"upAxis"};
	const TfToken metersPerUnit{"metersPerUnit"};
	/* The member is lower case but the text is "Y", and tokens compare by exact case. */
	const TfToken y{"Y"};
	const TfToken z{"Z"};
	const TfToken face{"face"};
	const TfToken elementType{"elementType"};
	const TfToken indices{"indices"};
	const TfToken familyName{"familyName"};
	const TfToken materialBind{"materialBind"};
	const TfToken constant{"constant"};
	const TfToken uniform{"uniform"};
	const TfToken varying{"varying"};
	const TfToken vertex{"vertex"};
	const TfToken faceVarying{"faceVarying"};
	const TfToken interpolation{"interpolation"};
	const TfToken elementSize{"elementSize"};
	const TfToken none{"none"};
};

USD_API const UsdGeomTokens_Type* UsdGeom_GetTokens();

PXR_NAMESPACE_CLOSE_SCOPE

#define UsdGeomTokens ::pxr::UsdGeom_GetTokens()
