<?php
// ไฟล์ตัวอย่าง: บรรทัดนี้เป็น UTF-8
// บรรทัดนี้เป็น TIS-620
$lang = array();
$lang['hello'] = 'สวัสดี';
$lang['she'] = 'เธอ';
$lang['because'] = 'เนื่องจาก';
$lang['cafe'] = 'cafรฉ';
$lang['mix'] = 'caf ไทย';

// ท้ายไฟล์
