#pragma once

// Everything of the framework that a module uses: the base windows, the
// services, the components and the branch context. A module includes this
// header (and remote.h for the application server) and nothing else of the
// framework.

#include "framework/adoibquery.h"       // TADOIBQuery, TQueryParam
#include "framework/btnpesquisa.h"      // TBtnPesquisa
#include "framework/components.h"       // TButtonFlat, TDateEditPlus
#include "framework/context.h"          // FiliProc, NomeFiliProc, ModuFili, WebURL, WebPort, DBPict
#include "framework/dbgeral.h"          // dtmDBGeral: adcGeral, dtbGeral, ibtGeral
#include "framework/frmfiltropadrao.h"  // TfrmFiltroPadrao
#include "framework/frmpadraogrid.h"    // TfrmPadraoGrid
#include "framework/gridtext.h"         // IndiceCol, GridText
#include "framework/keylist.h"          // the list format of PesquisaLista
#include "framework/messages.h"         // TMessages: Msg, ShowMsg
#include "framework/netconnection.h"    // TNetConnection, TAppServer, ByRef
#include "framework/search.h"           // Pesquisar, PesquisaLista
#include "framework/services.h"  // MensErro, CheckResultServ, SetChildEnabled, ActiveShowAvi, DeactiveShowAvi
#include "framework/text.h"  // EmptyString, Ajusta, PictPess
