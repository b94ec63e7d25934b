<?php
// ไฟล์ตัวอย่าง: บรรทัดนี้เป็น UTF-8
// ��÷Ѵ����� TIS-620
$lang = array();$lang['hello'] = 'สวัสดี';
$lang['she'] = '��';
$lang['because'] = '���ͧ�ҡ';
$lang['cafe'] = 'café';
$lang['mix'] = 'café ไทย';

// �������