#pragma once
// Resource and control identifiers, shared by plugin.rc and the settings
// pages. Plain macros so the resource compiler reads them too. Control ids
// are per page: the same number names different controls on two pages.

// Icons of the Camera page.
#define IDI_PAUSE 105
#define IDI_PLAY 106
#define IDI_STOP 117

// Dialog templates of the pages.
#define IDD_TEXT_LAYOUT 107
#define IDD_TEXT_PROPERTIES 108
#define IDD_IMAGE 109
#define IDD_CAMERA 110
#define IDD_TEMPLATE 111
#define IDD_MOVIE 112

// Text layout page (107).
#define IDC_BOX_VPOS 1001
#define IDC_BOX_HPOS 1002
#define IDC_BOX_HEIGHT 1003
#define IDC_BOX_WIDTH 1004
#define IDC_BOX_PADDING 1005
#define IDC_BOX_BROWSE 1008
#define IDC_BOX_PICK_COLOR 1009
#define IDC_BOX_ALPHA 1010
#define IDC_BOX_IMAGE 1013
#define IDC_BOX_COLOR 1014
#define IDC_BOX_PATH 1016
#define IDC_BOX_SWATCH 1017
#define IDC_BOX_ASPECT 1049

// Text properties page (108).
#define IDC_TEXT_SPEED 1005
#define IDC_TEXT_ALPHA 1007
#define IDC_TEXT_FONT 1011
#define IDC_TEXT_COLOR 1012
#define IDC_TEXT_SEND 1015
#define IDC_TEXT_CLEAR 1016
#define IDC_TEXT_REVERSE 1018
#define IDC_TEXT_STRICT 1019
#define IDC_TEXT_LOOP_LAST 1020
#define IDC_TEXT_MESSAGE 1021
#define IDC_TEXT_VERTICAL 1022

// Movie page (112).
#define IDC_MOVIE_WIDTH 1059
#define IDC_MOVIE_HEIGHT 1060
#define IDC_MOVIE_HPOS 1061
#define IDC_MOVIE_VPOS 1062
#define IDC_MOVIE_ALPHA 1063
#define IDC_MOVIE_ASPECT 1064
#define IDC_MOVIE_SWATCH 1065
#define IDC_MOVIE_COLORKEY 1066
#define IDC_MOVIE_PICK_KEY 1067

// Image page (109).
#define IDC_IMAGE_FOLDER_BROWSE 1011
#define IDC_IMAGE_ROTATOR 1015
#define IDC_IMAGE_FOLDER 1018
#define IDC_IMAGE_WIDTH 1025
#define IDC_IMAGE_HEIGHT 1026
#define IDC_IMAGE_HPOS 1027
#define IDC_IMAGE_VPOS 1028
#define IDC_IMAGE_ALPHA 1029
#define IDC_IMAGE_BROWSE 1030
#define IDC_IMAGE_PATH 1032
#define IDC_IMAGE_FILE 1034
#define IDC_IMAGE_COLORKEY 1035
#define IDC_IMAGE_PERIOD 1053
#define IDC_IMAGE_ASPECT 1054
#define IDC_IMAGE_SWATCH 1055
#define IDC_IMAGE_PICK_KEY 1056
#define IDC_IMAGE_NEXT 1058

// Camera page (110).
#define IDC_CAMERA_WIDTH 1036
#define IDC_CAMERA_HEIGHT 1037
#define IDC_CAMERA_HPOS 1038
#define IDC_CAMERA_VPOS 1039
#define IDC_CAMERA_ALPHA 1040
#define IDC_CAMERA_DEVICE 1041
#define IDC_CAMERA_PLAY 1042
#define IDC_CAMERA_PAUSE 1043
#define IDC_CAMERA_STOP 1044
#define IDC_CAMERA_FLIP_X 1046
#define IDC_CAMERA_FLIP_Y 1047
#define IDC_CAMERA_ASPECT 1048
#define IDC_CAMERA_FRONT 1049

// Template page (111).
#define IDC_TEMPLATE_LIST 1050
#define IDC_TEMPLATE_LOAD 1051
#define IDC_TEMPLATE_SAVE 1052
#define IDC_TEMPLATE_NAME 1053
#define IDC_TEMPLATE_DELETE 1054
#define IDC_TEMPLATE_STATUS 1055
